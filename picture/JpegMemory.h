// libjpeg's system-dependent memory functions, in place of the library's own (which
// are malloc and free): defined in JpegMemory.cpp, which the program links before
// the library. A large block comes as pixel memory does and goes back to the kept
// memory's store when let go, for the next picture.
#pragma once

struct jpeg_common_struct;

// Most memory one decompression may take; a picture needing more
// fails with libjpeg's error. Its call also links JpegMemory.cpp in, whose
// functions are otherwise only called by the library.
void LimitJpegMemory(jpeg_common_struct* info, long bytes);
