#pragma once
// The asset database's requests to the download service: the service's addresses (https on the
// community site's production host, which the network settings name), its replies (tag-container
// text files, read with a size bound since they come from outside), and the installation of
// the requesters, the profile table and the asset-list client into the database.
#include <cstdint>
#include <string>

#include "tags/TagContainer.h"
#include "text/URI.h"

// Largest reply file that is read.
inline constexpr uint64_t kKELServiceReplyLimit = 4u << 20;

// "https://<host><pathAndQuery>" on the download service's host; false when no host is set or
// the address does not fit.
bool KELDownloadServiceURI(const char* pathAndQuery, URI& uri);
// Reads a reply file in the tag-container text form; false when it is missing, too large or
// does not read.
bool KELReadServiceReply(const char* path, TagContainer& reply);
// Addresses a reply may point the client at: http, https and ftp ones with a host.
bool KELIsServiceDownloadURI(const URI& uri);
// A container's text value; empty when absent.
std::string KELReplyText(const TagContainer& container, const char* name);

// Fills the index file's profile and download-client slots, the database's idle services and
// the index's clear hook. Runs once; later calls do nothing.
void KELInstallDownloadServiceClient();
