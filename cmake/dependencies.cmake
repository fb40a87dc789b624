# libjpeg-turbo: Debian's package natively, our own static build for Windows.
find_package(JPEG REQUIRED)

find_package(GTest REQUIRED)
include(GoogleTest)
