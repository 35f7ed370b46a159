/*
 * Fills closed descriptors 0 to 2 in rising order, since open returns the lowest free number.
 */
#include "ConsoleDescriptors.hpp"

#include <fcntl.h>

void OpenClosedConsoleDescriptors()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) < 0)
            open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    }
}
