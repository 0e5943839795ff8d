#pragma once
// Progress of long transfers and the host's way to stop them: the callback
// the host registers lives in the session.
#include "plugin/session.h"
