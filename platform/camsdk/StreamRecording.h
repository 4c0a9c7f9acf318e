// Local recordings that the program feeds frame by frame (IP_NET_DVR_StartRecordStream and its two companions in
// NetSdk.h): a registry of open .mp4 files keyed by handle.
//
// Locking: the registry has one lock for its map; each recording has its own lock, so frames of different
// recordings are written at once from their streams' threads.
#pragma once

namespace camsdk {

// Closes every open local recording (the layer's cleanup); their handles become unknown.
void CloseStreamRecordings();

}  // namespace camsdk
