// The routines behind fs_ESBPCSTimeZones: the local time zone, conversions between local and
// Greenwich time, zone offsets as GMT and RFC 822 texts, RFC 822 date-time texts.
//
// A bias is minutes in the system's sense: Greenwich time = local time + bias (ten hours east
// of Greenwich is -600). The local zone is the process's (TZ, else /etc/localtime) as the C
// library reads it; every query re-reads TZ, so a changed TZ counts from the next call. The
// conversions use the offset in force at the moment converted, not today's (docs/library.md).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace pt::fs_ESBPCSTimeZones {

// ---- the local zone, for routines and tests -------------------------------------------------
struct TZoneAt {
    int32_t OffsetSeconds = 0; // east of Greenwich
    int IsDst = -1;            // 1 daylight, 0 standard, -1 unknown
    std::string Name;          // abbreviation in force ("AEDT"), may be empty
};
// The zone in force at a moment (seconds since 1970-01-01 UTC).
TZoneAt LocalZoneAt(time_t utcSeconds);
// The offset (seconds east) in force at a local wall-clock time given as seconds since
// 1970-01-01 on the local clock. A time that occurs twice (clocks put back) takes the first
// occurrence; a time the clocks skip takes the offset in force before the change.
int32_t OffsetAtLocalTime(int64_t localSeconds);
// The zone's standard offset (seconds east): daylight saving left out.
int32_t StandardOffsetSeconds();

// ---- the functions --------------------------------------------------------------------------
int32_t GetLocalTZBias();
std::string GetTimeZoneName();
std::string GetGMTDifference();
double GMTStr2Value(std::string_view gmtStr);
double GetGMTTime(double dt);
double GetLocalTime(double dt);
double ConvertGMTStrTimes(std::string_view fromGMTStr, double fromDT, std::string_view toGMTStr);
double GMTNow();
double GMTDate();
double GMTTime();
std::string Bias2RFC822(int32_t bias);
int32_t RFC8222Bias(std::string_view rfc822);
std::string GetRFC822Difference();
double RFC822Value(std::string_view rfc822);
double ConvertRFC822Times(std::string_view fromRFC822, double fromDT, std::string_view toRFC822);
std::string RFC822DateTime2Str(double dt, int32_t bias);
std::string RFC822DateTime2Str2(double dt);
std::string RFC822DateTime2LongStr(double dt, int32_t bias);
std::string RFC822DateTime2LongStr2(double dt);
std::string LocalRFC822DateTime2Str(double dt, int32_t bias);
std::string LocalRFC822DateTime2Str2(double dt);
std::string LocalRFC822DateTime2LongStr(double dt, int32_t bias);
std::string LocalRFC822DateTime2LongStr2(double dt);

} // namespace pt::fs_ESBPCSTimeZones
