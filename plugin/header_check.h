#pragma once
// kelIsCorrectHeader (declared in kelpct32.h): whether a host's file holds a
// picture the reader opens, decided by the header read itself.
#include "kelpct32.h"
