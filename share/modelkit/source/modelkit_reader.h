// A bounds-checked little-endian reader over a file held in memory.  Every read
// past the end sets the failed flag and yields zeros, so a parser can read a
// whole record and check once; counts are checked against the bytes left
// before anything is allocated for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "modelkit_math.h"

namespace modelkit {

class byte_reader {
public:
    byte_reader(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}

    bool failed() const { return failed_; }
    std::size_t remaining() const { return failed_ ? 0 : size_ - at_; }
    std::size_t position() const { return at_; }
    void fail() { failed_ = true; }

    bool bytes(void* out, std::size_t n) {
        if (failed_ || n > size_ - at_) {
            failed_ = true;
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, data_ + at_, n);
        at_ += n;
        return true;
    }
    const char* view(std::size_t n) {
        if (failed_ || n > size_ - at_) {
            failed_ = true;
            return nullptr;
        }
        const char* p = reinterpret_cast<const char*>(data_ + at_);
        at_ += n;
        return p;
    }
    bool skip(std::size_t n) { return view(n) != nullptr || n == 0; }

    template <class T>
    T get() {
        T value{};
        bytes(&value, sizeof value);  // the formats are little-endian, as are our targets
        return value;
    }
    std::uint8_t u8() { return get<std::uint8_t>(); }
    std::uint16_t u16() { return get<std::uint16_t>(); }
    std::uint32_t u32() { return get<std::uint32_t>(); }
    std::int32_t i32() { return get<std::int32_t>(); }
    float f32() { return get<float>(); }
    vec2 v2() { return {f32(), f32()}; }
    vec3 v3() {
        float x = f32(), y = f32(), z = f32();
        return {x, y, z};
    }
    vec4 v4() {
        float x = f32(), y = f32(), z = f32(), w = f32();
        return {x, y, z, w};
    }

    // A count of records of at least min_record_size bytes each: refused (and
    // the reader failed) when the rest of the file could not hold them.
    bool count_fits(std::uint64_t count, std::size_t min_record_size) {
        if (failed_) return false;
        if (min_record_size && count > (size_ - at_) / min_record_size) failed_ = true;
        return !failed_;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

}  // namespace modelkit
