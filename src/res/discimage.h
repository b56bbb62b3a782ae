#pragma once
// CD images (raw 2352-byte or plain 2048-byte sectors, ISO 9660 with Joliet):
// the CD's "Data" folder is unpacked once into the disc folder.

#include <string>

namespace torvane {

// Unpacks the image's Data folder into `disc_folder` unless that folder
// already holds "spel.dat". Empty on success, else the message to show.
std::string unpack_disc_once(const std::string& image_path, const std::string& disc_folder);

}  // namespace torvane
