#pragma once
// Whether a record's asset lies in one of the user's archives, cached in the record (flags0.4,
// valid while flags0.5 is set). The cache is dropped when the record is rebuilt or merged.
class AssetIndex;
class AssetIndexRec;

// Asks the index's archive table when the record's state is not known yet; answers flags0.4.
bool KELRefreshArchiveState(AssetIndex& index, AssetIndexRec& record);
