#pragma once

// A name server that never answers, for one test: while a HangingLookups lives, every lookup of
// a host name through getaddrinfo (the process's own, which libcurl's resolver thread calls)
// waits until the object ends or `limitMs` passes, then fails. Numeric addresses pass as usual.
// HangingResolver.cpp defines getaddrinfo in the test program; built as a shared library it
// hangs every lookup of a process it is preloaded into, for trying the real program.
namespace brenvo::test
{
class HangingLookups
{
public:
    explicit HangingLookups (int limitMs = 5000);
    ~HangingLookups(); // releases every waiting lookup

    // Lookups waiting now.
    static int waiting();
};
} // namespace brenvo::test
