#include "selector/query.hpp"

#include <re2/re2.h>

namespace selector {

// Defined here, where RE2 and QueryGroup are complete types.
SimpleTest::SimpleTest() = default;
SimpleTest::SimpleTest(SimpleTest&&) noexcept = default;
SimpleTest& SimpleTest::operator=(SimpleTest&&) noexcept = default;
SimpleTest::~SimpleTest() = default;

}  // namespace selector
