// A movie container opened with libavformat, from a file or from bytes in memory. Also the
// container's length, read from its header.
#pragma once
#include "engine/media/video/VideoPlayer.h"

#include <cstdint>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVIOContext;

namespace engine::media {

class Container {
public:
    // Null with *error when the data is not a container libavformat reads.
    static std::unique_ptr<Container> open(const MovieSource& source, std::string* error);
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    AVFormatContext* format() const { return m_format; }
    // Seconds from the header (the container's, else the longest stream's); 0 when unknown.
    double headerLength() const;
    // Reads stream information (may decode a little); for containers whose header is silent.
    bool probeStreams(std::string* error);

private:
    Container() = default;
    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    std::shared_ptr<const std::string> m_bytes;
    std::size_t m_at = 0;
    static int readBytes(void* opaque, unsigned char* buf, int size);
    static std::int64_t seekBytes(void* opaque, std::int64_t offset, int whence);
};

// FFmpeg's text for one of its error codes.
std::string avErrorText(int code);
// Sends FFmpeg's own messages of error level into the device log as warnings (once).
void routeFfmpegLog();

} // namespace engine::media
