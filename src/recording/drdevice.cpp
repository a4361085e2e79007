/*
 * Holds the out-of-line destructor of the abstract burner interface.
 */
#include "recording/drdevice.h"

DRDevice::~DRDevice() = default;
