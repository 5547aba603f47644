// Base for heap objects of the game: allocation goes through malloc/free and
// reports exhaustion as null (the operator is noexcept, so a failed
// new-expression yields null and runs no constructor).
#pragma once

#include <cstddef>

struct NewDelete {
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;
};
