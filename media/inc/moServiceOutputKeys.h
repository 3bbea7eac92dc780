#pragma once
#include <cstdint>

// The streaming service's own publishing (network transport 7): the keys
// its publishing module reads from the network output record, besides the
// output keys of moOutputAccessor.h. The module is the movie writer of the
// output's preset format; it answers module calls and posts notice records
// with 'what' = the callback code to the callback observer.

constexpr int32_t kMoTransportService = 7;  // 'mtra' of the service's network output

constexpr const char* kMoServiceUserAgent = "flash_user_agent";
constexpr const char* kMoServiceRpin = "rtmp_connection_param_rpin";
constexpr const char* kMoServiceConnectionType = "rtmp_connection_param_type";
constexpr const char* kMoServiceApplication = "rtmp_connection_param_application";
constexpr const char* kMoServiceStreamNamePrefix = "rtmp_connection_param_streamNamePrefix";  // int32
constexpr const char* kMoServiceSessionID = "rtmp_connection_param_sessionId";
constexpr const char* kMoServiceCallbackObserver = "fms_callback_observerID";  // int32
constexpr const char* kMoServiceCallbackWhat = "fms_callback_whatID";          // int32
constexpr const char* kMoServiceStartPublish = "rtmp_startPublishCommand";
constexpr const char* kMoServiceStopPublish = "rtmp_stopPublishCommand";
constexpr const char* kMoServicePublishParameter = "rtmp_publishCommandParameter";

// The values that belong to one run of the application and one login: the
// web session id, the connection's one-time "rpin" and the observer the
// notices go to. They never go into a document; the output job puts them
// into the record when the output starts.
constexpr const char* kMoServiceRunKeys[] = { kMoServiceSessionID, kMoServiceRpin, kMoServiceCallbackObserver };
