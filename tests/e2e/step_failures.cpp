// A step of an e2e test that timed out (a window never took the keyboard, a menu never opened)
// fails the test that ran it.
#include "x_session.h"

#include <gtest/gtest.h>

namespace {

const bool installed = [] {
    owle2e::setStepFailureReporter([](const std::string& message) { ADD_FAILURE() << message; });
    return true;
}();

} // namespace
