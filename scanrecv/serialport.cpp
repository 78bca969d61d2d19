/*
 * Holds the out-of-line virtual destructor of the serial line interface.
 */
#include "serialport.h"

SerialPort::~SerialPort() = default;
