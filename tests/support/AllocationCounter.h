#pragma once

namespace brenvo::test
{
// Counts calls of the global operator new made on this thread while an instance lives, to
// prove that audio-thread code does not allocate. Linking this file replaces the global
// operator new and delete of the test program (plain malloc/free underneath).
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    long count() const;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    long startCount;
};
} // namespace brenvo::test
