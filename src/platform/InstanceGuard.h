#pragma once

// The one instance of the program that manages autosave and crash recovery is the one holding
// this inter-process lock; the recovery files themselves belong to project/Autosave.h.
namespace brenvo
{
constexpr const char* instanceLockName = "Brenvo-bezi";
} // namespace brenvo
