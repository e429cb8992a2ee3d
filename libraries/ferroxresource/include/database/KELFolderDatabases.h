#pragma once
// The resource databases of the standard data folders ("trains", "data", "video", "local",
// "editing", "cache", "settings", in this order): taken when the views connect to the database
// and kept until the program's final shutdown step releases them.
class FerroxResourceDatabase;

extern FerroxResourceDatabase* gKELFolderDatabases[7];

// Releases the seven databases and forgets them; a second call does nothing.
void KELReleaseFolderDatabases();
