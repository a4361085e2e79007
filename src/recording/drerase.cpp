/*
 * Holds the out-of-line destructor of the abstract erase interface.
 */
#include "recording/drerase.h"

DRErase::~DRErase() = default;
