#pragma once
#include <gtest/gtest.h>

#include "tests/support/fixtures.h"

// Equal size and pixels; on a difference names the first differing pixel as
// "have X, want Y".
::testing::AssertionResult SameImage(const RgbImage& have, const RgbImage& want);
