#pragma once
// KELHaulmark: keeps the index's list of the assets that the download service offers up to
// date. On request, and not more often than every six hours, it asks the service which
// asset-list files are new since the last one received, queues their addresses, downloads them
// one at a time and hands each to the index's asset-list reader. Its state (the last file
// received, the time of the last successful check, the queue) travels in the index file, so an
// interrupted update goes on after a restart. The database's idle step drives it; every
// transfer goes through the download manager.
#include <cstdint>
#include <string>
#include <vector>

class DownloadTask;
class KELIndexFileTable;
class TStream;

namespace KELHaulmark {

// Seconds between two searches, counted from the last successful one.
inline constexpr uint64_t kUpdateInterval = 21600;
// Running-time seconds before a failed request is tried again.
inline constexpr float kRetryDelay = 120.0f;
// Most addresses queued at once.
inline constexpr size_t kMaxQueued = 4096;
// Longest "timestamp" taken from a reply (it is sent back in the next search's address).
inline constexpr size_t kMaxTimestampLength = 150;
inline constexpr uint32_t kFormatVersion = 1;

// True while a search runs; else asks for one at the next idle step.
bool RequestAssetUpdate();
// Starts the search, unless the last successful one is less than six hours old.
void BeginAssetUpdateSearch();
// The periodic step (nothing without a download manager or when the database is busy).
void Idle();
// Reads a search reply: the new "timestamp" and the addresses of "files".
void ParseSearchResults(const char* fileName, const char* localPath);
// Closes both transfers.
void Close();
DownloadTask* GetUpdateSearchTask();
DownloadTask* GetAssetListTask();

void Write(TStream& stream);
bool Read(TStream& stream);
// Back to the empty state (no file received, never updated, nothing queued); the transfers
// are left alone.
void Clear();
// The state as the index file holds it, for the index's table slot.
KELIndexFileTable& GetIndexFileTable();

// For inspection.
std::string GetLastReceivedFile();
uint64_t GetLastUpdateTime();
std::vector<std::string> GetQueue();
bool IsUpdateRequested();
float GetRetryTime();

}  // namespace KELHaulmark
