#pragma once
// The record kelGetCap hands the host: the format's name, the library's name
// and the values the host reads from them. The plug-in only copies it.
#include "kelpct32.h"

extern const CapabilityRecord kCapabilityRecord;
