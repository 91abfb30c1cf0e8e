#pragma once

#include "session/session_record.h"
#include "settings/atomic_file.h"

#include <string>

namespace owl {

// The bytes of the result file of a session record. With masked on, the subject's ID, names and
// the reserved words and texts that the masked form leaves out stay 0.
// The file holds max(LogCapacity, LogCount) trial blocks, so that no logged entry is dropped.
std::string encodeResultFile(const SessionRecord& record, bool masked);

// The 64-byte trial block of one entry, as the result file holds it. block keeps its capacity, so a
// reused buffer is not allocated again.
void encodeTrialBlock(std::string& block, const TrialEntry& entry, bool randomAppear);

// Writes the result file to path through a temporary file that is flushed and renamed.
// NoReplace makes the write fail with EEXIST when the path is taken.
WriteResult writeResultFile(const SessionRecord& record, const std::string& path, bool masked,
                            CommitMode mode = CommitMode::NoReplace, const AtomicFileHooks* hooks = nullptr);

} // namespace owl
