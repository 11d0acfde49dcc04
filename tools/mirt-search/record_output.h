// How mirt-search writes records: in the locale's character set, as the
// archive's bytes, or as JSON Lines, each ended by LF or NUL.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "archive/locale_text.h"
#include "archive/topic_list.h"
#include "archive_access.h"

namespace mirt_search {

// Writes all of bytes to standard output; false when it could not.
bool WriteAll(std::string_view bytes);

// How records are written: in the locale's character set, as the archive's
// bytes, or as JSON Lines; each ended by LF or NUL.
struct Output {
  enum class Format { Text, Raw, Json };
  Format format = Format::Text;
  char end = '\n';
  std::unique_ptr<mirt::LocaleText> locale;
  std::string line;  // scratch

  // Archive text as the output's character set.
  void AppendText(std::string_view archive) {
    if (format == Format::Raw)
      line.append(archive);
    else
      locale->AppendFromArchive(archive, line);
  }
  bool Flush() {
    const bool ok = WriteAll(line);
    line.clear();
    return ok;
  }
};

// ,"name":"text" (or the first field after "{") with text as a JSON string.
void AppendJsonField(std::string& out, const char* name, std::string_view text);
// ,"name":value, or null.
void AppendJsonField(std::string& out, const char* name, long long value, bool isNull = false);

// Writes the records of list in output's format. list gives each record's
// place itself (knownPlaces, for list); find and sort ask the forum.
bool PrintRecords(Archive& archive, Output& output, const mirt::TopicList& list, bool knownPlaces);

}  // namespace mirt_search
