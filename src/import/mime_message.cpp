/*
 * Turns a raw mail message into a ParsedMessage with GMime. Parse first bounds the message with
 * ExceededBound and copies it with an allocation that may fail, then parses it with the shared
 * loose options from Options() and rejects it when Date, Subject, Message-ID and From are all
 * absent. It then fills in the id, references, subject, author, date and Archived-At address, and
 * has BodyBuilder walk the MIME tree. Text parts are decoded to UTF-8, converted to Windows-1252
 * and joined by blank lines; every other part becomes an attachment line after the text. Options()
 * also runs g_mime_init, so it must come before any other GMime call.
 */
#include "import/mime_message.h"

#include <gmime/gmime.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "import/mail_text.h"
#include "import/message_bounds.h"

namespace mirt::import {

namespace {

// Deeper nesting than this is listed, not opened: no real mail needs it and
// it bounds the walk on hostile input.
constexpr int kMaxDepth = 32;

// The function-local static runs the lambda once, on the first call. Loose compliance lets
// malformed encoded words, addresses and parameters through instead of failing the parse.
GMimeParserOptions* Options() {
  static GMimeParserOptions* options = [] {
    g_mime_init();
    GMimeParserOptions* o = g_mime_parser_options_new();
    g_mime_parser_options_set_rfc2047_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_address_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_parameter_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_allow_addresses_without_domain(o, TRUE);
    // Raw 8-bit headers: UTF-8 when they are, else the Windows code page.
    static const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(o, fallback);
    return o;
  }();
  return options;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// Text bytes in a declared charset as UTF-8. Unknown charsets and mislabelled
// text fall back to UTF-8 when the bytes are valid UTF-8 and to Windows-1252
// otherwise; bytes iconv rejects become U+FFFD ("?" in the archive).
std::string DecodeToUtf8(std::string_view bytes, const char* declared) {
  // A null charset counts as empty, which is handled as UTF-8.
  const std::string cs = LowerAscii(declared ? declared : "");
  const bool utf8Like = cs.empty() || cs == "utf-8" || cs == "utf8" || cs == "us-ascii" || cs == "ascii";
  const bool cp1252Like = cs == "iso-8859-1" || cs == "latin1" || cs == "iso_8859-1" || cs == "windows-1252" ||
                          cs == "cp1252" || cs == "x-user-defined";
  // ISO-8859-1 labels are read as Windows-1252, so bytes 0x80 to 0x9F become the code page's
  // characters rather than C1 controls.
  if (cp1252Like) return Windows1252ToUtf8(bytes);
  iconv_t cd =
      utf8Like ? reinterpret_cast<iconv_t>(-1) : g_mime_iconv_open("UTF-8", g_mime_charset_iconv_name(cs.c_str()));
  // Reached for UTF-8-like labels and for charsets iconv cannot open. For example, a charset of
  // "x-unknown" keeps valid UTF-8 bytes as they are and passes anything else through RepairUtf8.
  if (cd == reinterpret_cast<iconv_t>(-1)) return IsValidUtf8(bytes) ? std::string(bytes) : RepairUtf8(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2 + 16);
  char buffer[8192];
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    // E2BIG only means the buffer is full: the output is appended and the loop converts the rest.
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, static_cast<size_t>(o - buffer));
    // On EILSEQ or EINVAL one input byte is skipped and the shift state reset, so a bad two-byte
    // sequence yields one or two U+FFFD.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // An invalid or cut-off sequence: one replacement, then go on.
      out += "\xEF\xBF\xBD";
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* o = buffer;
  size_t oLeft = sizeof buffer;
  // Flushes whatever a stateful encoding still holds, such as a closing shift sequence, before the
  // descriptor is closed.
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buffer, static_cast<size_t>(o - buffer));
  g_mime_iconv_close(cd);
  return out;
}

// Deleter for unique_ptr over GObjects; a null pointer is skipped.
struct Unref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};

// A memory stream that holds size bytes without growing: GLib ends the
// process when growing fails, so the room is taken at once with an
// allocation that may fail, which throws std::bad_alloc.
GMimeStream* RoomyMemoryStream(size_t size) {
  // g_try_malloc(0) returns NULL, which would be taken as failure, so an empty stream still gets
  // one byte.
  guint8* room = static_cast<guint8*>(g_try_malloc(size ? size : 1));
  if (!room) throw std::bad_alloc();
  GByteArray* bytes = g_byte_array_new_take(room, size);
  // The array keeps its allocation but starts empty, so writes of up to size bytes fill it without
  // growing.
  g_byte_array_set_size(bytes, 0);
  return g_mime_stream_mem_new_with_byte_array(bytes);
}

// The part's text, transfer encoding undone, as UTF-8. Undoing an encoding
// never lengthens the content.
std::string DecodedText(GMimeObject* object) {
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
  if (!content) return std::string();
  GMimeStream* encoded = g_mime_data_wrapper_get_stream(content);
  // A length of -1 (unknown) falls back to an ordinary growing stream; otherwise the encoded
  // length plus 64 bytes is reserved up front.
  const gint64 length = encoded ? g_mime_stream_length(encoded) : -1;
  std::unique_ptr<GMimeStream, Unref> stream(length >= 0 ? RoomyMemoryStream(static_cast<size_t>(length) + 64)
                                                         : g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(content, stream.get());
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
  // The view into the stream's byte array is consumed inside this expression, before the
  // unique_ptr releases the stream.
  return DecodeToUtf8(std::string_view(reinterpret_cast<const char*>(bytes->data), bytes->len),
                      g_mime_object_get_content_type_parameter(object, "charset"));
}

// The value is compared in lowercase, so callers must pass value in lowercase.
bool ParameterIs(GMimeObject* object, const char* name, const char* value) {
  const char* p = g_mime_object_get_content_type_parameter(object, name);
  return p && LowerAscii(p) == value;
}

// A text/plain part's text; format=flowed paragraphs joined.
std::string PlainText(GMimeObject* object) {
  // Only text/plain with format=flowed goes through FlowedToText; DelSp=yes also drops the blank
  // at the end of each flowed line.
  GMimeContentType* type = g_mime_object_get_content_type(object);
  if (type && g_mime_content_type_is_type(type, "text", "plain") && ParameterIs(object, "format", "flowed"))
    return FlowedToText(DecodedText(object), ParameterIs(object, "delsp", "yes"));
  return DecodedText(object);
}

// Decodes into a null stream that only counts bytes, so the size of a large attachment costs no
// memory. SerializedSize below counts the whole object, headers included.
size_t DecodedSize(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return 0;
  GMimeStream* stream = g_mime_stream_null_new();
  g_mime_data_wrapper_write_to_stream(content, stream);
  const size_t n = GMIME_STREAM_NULL(stream)->written;
  g_object_unref(stream);
  return n;
}

size_t SerializedSize(GMimeObject* object) {
  GMimeStream* stream = g_mime_stream_null_new();
  g_mime_object_write_to_stream(object, nullptr, stream);
  const size_t n = GMIME_STREAM_NULL(stream)->written;
  g_object_unref(stream);
  return n;
}

bool IsAttachment(GMimeObject* object) {
  const char* disposition = g_mime_object_get_disposition(object);
  return disposition && LowerAscii(disposition) == "attachment";
}

class BodyBuilder {
 public:
  // Depth starts at 0 for the top part; past kMaxDepth a whole subtree becomes one attachment
  // line. A multipart/alternative contributes only one child, other multiparts contribute every
  // child in order, and message/rfc822 parts are listed by subject rather than opened.
  void Walk(GMimeObject* object, int depth) {
    if (!object) return;
    if (depth > kMaxDepth) {
      Attachment("nested part", SerializedSize(object));
      return;
    }
    if (GMIME_IS_MULTIPART(object)) {
      GMimeMultipart* multipart = GMIME_MULTIPART(object);
      const int count = g_mime_multipart_get_count(multipart);
      GMimeContentType* type = g_mime_object_get_content_type(object);
      if (type && g_mime_content_type_is_type(type, "multipart", "alternative") && count > 0) {
        Walk(BestAlternative(multipart, count), depth + 1);
        return;
      }
      for (int i = 0; i < count; ++i) Walk(g_mime_multipart_get_part(multipart, i), depth + 1);
      return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
      const char* subject = inner ? g_mime_message_get_subject(inner) : nullptr;
      std::string name =
          subject && *subject ? "message \"" + OneLineText(ToWindows1252(subject), 200) + "\"" : std::string("message");
      Attachment(name, SerializedSize(object));
      return;
    }
    if (!GMIME_IS_PART(object)) return;
    GMimePart* part = GMIME_PART(object);
    GMimeContentType* type = g_mime_object_get_content_type(object);
    // A part without a content type counts as text.
    const bool text = !type || g_mime_content_type_is_type(type, "text", "*");
    const bool html = type && g_mime_content_type_is_type(type, "text", "html");
    if (type && (g_mime_content_type_is_type(type, "application", "pgp-signature") ||
                 g_mime_content_type_is_type(type, "application", "pkcs7-signature") ||
                 g_mime_content_type_is_type(type, "application", "x-pkcs7-signature")))
      return;  // a signature says nothing a reader can use
    if (text && !IsAttachment(object)) {
      std::string piece = ToWindows1252(html ? HtmlToText(DecodedText(object)) : PlainText(object));
      // The first piece is taken even when empty. Later empty pieces add no separator, and a piece
      // that follows an empty first one is stored without a leading blank line.
      if (texts_.empty()) {
        texts_ = std::move(piece);
      } else if (!piece.empty()) {
        texts_ += "\n\n";
        texts_ += piece;
      }
      return;
    }
    const char* filename = g_mime_part_get_filename(part);
    // An empty or missing file name gives "unnamed" followed by the MIME type, e.g. "unnamed
    // image/png".
    std::string name = filename && *filename ? OneLineText(ToWindows1252(filename), 200) : std::string();
    if (name.empty()) {
      name = "unnamed";
      if (type) {
        char* mime = g_mime_content_type_get_mime_type(type);
        if (mime) {
          name += " " + OneLineText(ToWindows1252(mime), 100);
          g_free(mime);
        }
      }
    }
    Attachment(name, DecodedSize(part));
  }

  // Moves the collected text out, so it is meant to be called once per walk. Attachment lines
  // follow the text after one blank line, and ShapeBodyText then normalises line ends and trims.
  std::string Take() {
    std::string body = std::move(texts_);
    if (!attachments_.empty()) {
      if (!body.empty()) body += "\n\n";
      body += attachments_;
    }
    return ShapeBodyText(body);
  }

 private:
  // Prefers text/plain, then the first text/html, then the last child. For [text/html, text/plain]
  // the plain part wins even though it comes second. Children that have no type or are marked as
  // attachments are skipped while searching, but the last-child fallback still takes whatever is
  // there.
  static GMimeObject* BestAlternative(GMimeMultipart* multipart, int count) {
    GMimeObject* html = nullptr;
    for (int i = 0; i < count; ++i) {
      GMimeObject* child = g_mime_multipart_get_part(multipart, i);
      GMimeContentType* type = child ? g_mime_object_get_content_type(child) : nullptr;
      if (!type || IsAttachment(child)) continue;
      if (g_mime_content_type_is_type(type, "text", "plain")) return child;
      if (!html && g_mime_content_type_is_type(type, "text", "html")) html = child;
    }
    // Neither: the last part is the richest the sender offered (often a
    // multipart/related holding the HTML).
    return html ? html : g_mime_multipart_get_part(multipart, count - 1);
  }

  // Each entry ends in LF, so the lines stack under one another.
  void Attachment(const std::string& name, size_t size) {
    attachments_ += "[attachment: " + name + ", " + std::to_string(size) + " bytes]\n";
  }

  std::string texts_;
  std::string attachments_;
};

// "<id>" or "id" with blanks around; "" when nothing is left.
std::string BareId(const char* id) {
  // Strips blanks and angle brackets from both ends, e.g. " <a@b> " gives "a@b".
  if (!id) return std::string();
  std::string_view s(id);
  while (!s.empty() && (s.front() == ' ' || s.front() == '<')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '>')) s.remove_suffix(1);
  return OneLineText(s, 998);
}

// References is read before In-Reply-To, and both go onto the same list in that order; duplicates
// are kept.
void AddReferences(GMimeObject* object, const char* header, std::vector<std::string>& out) {
  const char* value = g_mime_object_get_header(object, header);
  if (!value) return;
  GMimeReferences* refs = g_mime_references_parse(Options(), value);
  if (!refs) return;
  const int n = g_mime_references_length(refs);
  for (int i = 0; i < n; ++i) {
    std::string id = BareId(g_mime_references_get_message_id(refs, i));
    if (!id.empty()) out.push_back(std::move(id));
  }
  g_mime_references_free(refs);
}

std::string ArchivedAt(GMimeObject* object) {
  const char* value = g_mime_object_get_header(object, "Archived-At");
  if (!value) return std::string();
  std::string_view s(value);
  const size_t open = s.find('<');
  if (open != std::string_view::npos) {
    const size_t close = s.find('>', open);
    if (close == std::string_view::npos) return std::string();
    s = s.substr(open + 1, close - open - 1);
  }
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  const std::string lower = LowerAscii(s.substr(0, 8));
  if (lower.compare(0, 7, "http://") != 0 && lower.compare(0, 8, "https://") != 0) return std::string();
  if (s.size() > 250) return std::string();
  for (char c : s)
    if (static_cast<uint8_t>(c) <= 0x20 || static_cast<uint8_t>(c) >= 0x7F) return std::string();
  return std::string(s);
}

// Uses the first From address; when that is a group, its first member is used instead. A name is
// taken from any address type, but an address string only from a mailbox.
void TakeAuthor(GMimeMessage* message, ParsedMessage& out) {
  InternetAddressList* from = g_mime_message_get_from(message);
  InternetAddress* address =
      from && internet_address_list_length(from) > 0 ? internet_address_list_get_address(from, 0) : nullptr;
  if (address && INTERNET_ADDRESS_IS_GROUP(address)) {
    InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
    address =
        members && internet_address_list_length(members) > 0 ? internet_address_list_get_address(members, 0) : nullptr;
  }
  if (!address) return;
  const char* name = internet_address_get_name(address);
  if (name) out.authorName = ToWindows1252(name);
  if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
    const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
    if (addr) out.authorAddress = OneLineText(ToWindows1252(addr), 256);
  }
  // The reader takes the author up to the first comma of its header line.
  for (char& c : out.authorName)
    if (c == ',') c = ' ';
  out.authorName = OneLineText(out.authorName, 256);
}

}  // namespace

// Options() runs first so that g_mime_init precedes g_mime_parser_new.
MessageParser::MessageParser() {
  Options();  // initialises GMime
  parser_ = g_mime_parser_new();
}

MessageParser::~MessageParser() { g_object_unref(parser_); }

// Builds a new parser for each call; reusing a MessageParser avoids that.
bool ParseMessage(std::string_view raw, ParsedMessage& out, std::string& reason) {
  return MessageParser().Parse(raw, out, reason);
}

// out is reset first, so a failed parse leaves it empty. On success reason stays "", as
// ExceededBound left it.
bool MessageParser::Parse(std::string_view raw, ParsedMessage& out, std::string& reason) {
  out = ParsedMessage();
  GMimeParserOptions* options = Options();
  GMimeParser* parser = static_cast<GMimeParser*>(parser_);
  // GMime ends the process when it runs out of memory: what it will need is
  // bounded first, and its copy of the bytes is one that may fail.
  reason = ExceededBound(raw);
  if (!reason.empty()) return false;
  // The copy uses g_try_malloc because GLib's ordinary allocation ends the process on failure; an
  // empty message still needs one byte for the same NULL reason as in RoomyMemoryStream.
  guint8* copy = static_cast<guint8*>(g_try_malloc(raw.empty() ? 1 : raw.size()));
  if (!copy) {
    reason = "not enough memory";
    return false;
  }
  if (!raw.empty()) std::memcpy(copy, raw.data(), raw.size());
  std::unique_ptr<GMimeStream, Unref> stream(
      g_mime_stream_mem_new_with_byte_array(g_byte_array_new_take(copy, raw.size())));
  // The one parser object is pointed at a new stream on each call.
  g_mime_parser_init_with_stream(parser, stream.get());
  g_mime_parser_set_format(parser, GMIME_FORMAT_MESSAGE);
  std::unique_ptr<GMimeMessage, Unref> message(g_mime_parser_construct_message(parser, options));
  if (!message) {
    reason = "not a mail message";
    return false;
  }
  GMimeObject* object = GMIME_OBJECT(message.get());
  const char* dateHeader = g_mime_object_get_header(object, "Date");
  const char* subject = g_mime_message_get_subject(message.get());
  const char* id = g_mime_message_get_message_id(message.get());
  InternetAddressList* from = g_mime_message_get_from(message.get());
  // A From header that parses to no addresses counts as absent.
  if (!dateHeader && !subject && !id && (!from || internet_address_list_length(from) == 0)) {
    reason = "no mail header (From, Subject, Date or Message-ID)";
    return false;
  }
  out.messageId = BareId(id);
  AddReferences(object, "References", out.references);
  AddReferences(object, "In-Reply-To", out.references);
  if (subject) out.subject = OneLineText(ToWindows1252(subject));
  TakeAuthor(message.get(), out);
  if (dateHeader) {
    out.hasDateHeader = true;
    out.date = ParseMailDate(dateHeader);
  }
  // Received is kept only while out.date is still empty, whether because the Date header is
  // missing or because ParseMailDate returned nothing.
  if (!out.date)
    if (const char* received = g_mime_object_get_header(object, "Received")) out.received = received;
  out.archivedAt = ArchivedAt(object);
  BodyBuilder body;
  body.Walk(g_mime_message_get_mime_part(message.get()), 0);
  out.body = body.Take();
  return true;
}

}  // namespace mirt::import
