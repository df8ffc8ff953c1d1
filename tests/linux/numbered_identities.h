#pragma once

#include "device/byte_buffer.h"

#include <string>
#include <string_view>

// The identities of the lists that whole batches are tested with: row i's device name is dev-NNNN and its
// DeviceSecret starts with secretMark, which a test looks for in everything the tool printed or kept.

// Every DeviceSecret of such a list starts so; none may show anywhere but on a device.
inline constexpr std::string_view secretMark = "Sx-s3cret-";

std::string deviceName(int index);
std::string secret(int index);
// The frames a printer-alibaba batch writes for row i, as the dialog makes them for the same values: product
// key a1B2c3, the subscription topic "get", and the broker's address when one is given.
ByteBuffer framesOf(int index, std::string_view url = {});
