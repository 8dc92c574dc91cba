#pragma once
// The preparer's interface lives in platform/photo_preparer.h; this name is
// kept for the upload run's tests, which still include it.
#include "platform/photo_preparer.h"
