#pragma once

// What both programs, the workstation and its installer, say about themselves.
namespace brenvo
{
constexpr const char* productName = "Brenvo";
constexpr const char* productVersion = "0.9.3";
constexpr const char* productPublisher = "Kalmer Rovozovizu";
} // namespace brenvo
