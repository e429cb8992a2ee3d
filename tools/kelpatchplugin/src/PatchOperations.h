#pragma once
// The patch plug-in's two operations on asset index files. Diff compares the index files of two
// installations and writes the difference as three patch files; Patch applies them to a third
// installation's index file. Texts are joined as given (callers end folders with a separator).
// Both build private indexes and keep nothing between calls; neither throws.

namespace kelpatch {

// Writes patchDir + "data/" + name + ".KELAdd", ".KELDel" and ".KELPatch" from the builtIn
// records of oldRoot + name and newRoot + name. False when an index does not read, the folder
// patchDir + "data/" is missing, a joined path is too long or a patch file cannot be written.
bool Diff(const char* name, const char* oldRoot, const char* newRoot, const char* patchDir);

// Applies the three patch files to root + "/" + name. All three are read and checked before
// anything changes; the index is replaced whole (temporary file, then rename), and only then
// are the local folders of replaced records pruned. False leaves the index file as it was.
bool Patch(const char* name, const char* root, const char* patchDir);

}  // namespace kelpatch
