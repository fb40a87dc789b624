// Texts of the version dialog that follow rules of their own.
#pragma once

#include <string>

namespace about {

// The version label's caption: "Version " and the version string.
std::string VersionCaption(const std::string& fileVersion);

// Only a web address (http:// or https://, ignoring case, followed by a host) is
// handed to the shell: the link's text comes from a resource, and the shell would
// run a program or open a file as readily as a web page.
bool IsWebAddress(const std::string& text);

}  // namespace about
