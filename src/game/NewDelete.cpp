/*
 * Pairs malloc with free, so both operators must change together.
 */
#include "NewDelete.hpp"

#include <cstdlib>

void* NewDelete::operator new(std::size_t size) noexcept { return std::malloc(size); }

void NewDelete::operator delete(void* p) noexcept { std::free(p); }
