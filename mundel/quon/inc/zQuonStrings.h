#pragma once
#include "zQuon.h"
#include "zStringID.h"

// Field names of the foundation that every module may use by their fixed
// IDs. The XML element text ('xTxt', "_xml_text") belongs to the XML
// module and is registered there.
constexpr zVarID kVarRecIndex = 'ridx';  // "rec_index": a record's slot in its table's index
constexpr zVarID kVarWhat = 'what';      // "what": message code of a notification or undo record
constexpr zVarID kVarTableID = 'tbid';   // "table_id": table ID in a table notification
constexpr zVarID kVarObserverID = 'obID';  // "obs_id"
constexpr zVarID kVarSize = 'size';      // "size"
constexpr zVarID kVarColor = 'colr';     // "color"
constexpr zVarID kVarType = 'type';      // "type"
constexpr zVarID kVarXMLTag = 'xTag';    // "_xml_tag": XML element name of a record
