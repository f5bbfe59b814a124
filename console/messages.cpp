// The system message catalogue and its display.
#include "console/messages.h"

#include <cstring>

#include "console/console.h"
#include "host/terminal.h"
#include "text/convert.h"

namespace orvell {

namespace {

// Builds a numbered message from a fixed table and either fills the caller's buffer or shows it on
// the console. FormatMessage does the assembling: it looks up the number, takes layout and text
// from the entry and appends the pieces through BoundedWriter, which cuts at the capacity. The two
// show functions run it on the one buffer of TheMessages(), so a message shown replaces the one
// before, then write that buffer by its length. InsertMessageArguments stands apart and uses
// neither the table nor the shared state.
enum class Layout : uint8_t {
    Line,       // "SYSnnnn: text" CR LF
    Question,   // "SYSnnnn: text", the answer follows on the same line
    Bare,       // the text alone
};

struct CatalogueEntry {
    MessageNumber number;
    Layout layout;
    const char* text;
};

// The host's numbered system messages, in German.
constexpr CatalogueEntry Catalogue[] = {
    {0, Layout::Bare, "J/N"},
    {2, Layout::Line, "Die Datei wurde nicht gefunden."},
    {3, Layout::Line, "Der Pfad wurde nicht gefunden."},
    {4, Layout::Line, "Es sind zu viele Dateien geöffnet."},
    {5, Layout::Line, "Zugriff verweigert."},
    {6, Layout::Line, "Die Dateikennung ist ungültig."},
    {8, Layout::Line, "Der verfügbare Speicher reicht nicht aus."},
    {15, Layout::Line, "Das angegebene Laufwerk ist ungültig."},
    {16, Layout::Line, "Das aktuelle Verzeichnis kann nicht entfernt werden."},
    {17, Layout::Line, "Die Datei kann nicht auf ein anderes Laufwerk verschoben werden."},
    {18, Layout::Line, "Es sind keine weiteren Dateien vorhanden."},
    {19, Layout::Line, "Der Datenträger ist schreibgeschützt."},
    {29, Layout::Line, "Beim Schreiben auf das Gerät ist ein Fehler aufgetreten."},
    {30, Layout::Line, "Beim Lesen vom Gerät ist ein Fehler aufgetreten."},
    {31, Layout::Line, "Das Gerät meldet einen allgemeinen Fehler."},
    {32, Layout::Line, "Die Datei wird von einem anderen Prozess verwendet."},
    {80, Layout::Line, "Die Datei ist bereits vorhanden."},
    {82, Layout::Line, "Das Verzeichnis oder die Datei kann nicht erstellt werden."},
    {87, Layout::Line, "Ein Parameter ist ungültig."},
    {109, Layout::Line, "Die Pipe wurde beendet."},
    {110, Layout::Line, "Die Datei oder das Gerät kann nicht geöffnet werden."},
    {111, Layout::Line, "Der Puffer ist für die Daten zu klein."},
    {112, Layout::Line, "Auf dem Datenträger ist nicht genügend Speicherplatz frei."},
    {123, Layout::Line, "Der Datei- oder Verzeichnisname ist ungültig."},
    {145, Layout::Line, "Das Verzeichnis ist nicht leer."},
    {203, Layout::Line, "Die Umgebungsvariable wurde nicht gefunden."},
    {206, Layout::Line, "Der Dateiname oder die Erweiterung ist zu lang."},
    {208, Layout::Line, "Die Platzhalterzeichen * oder ? sind falsch oder zu oft angegeben."},
    {384, Layout::Line, "Die Zeichenfolge ist zu lang (höchstens 127 Zeichen)."},
    {1003, Layout::Line, "Die Syntax des Befehls ist nicht korrekt."},
    {1034, Layout::Line, "Der Befehlsinterpreter ist nicht angegeben (COMSPEC fehlt)."},
    {1041, Layout::Line, "Der Name ist weder ein Befehl noch ein Programm noch eine Stapeldatei."},
    {1084, Layout::Question, "Alle Dateien im Verzeichnis werden gelöscht! Sind Sie sicher (J/N)? "},
};

// Used with Layout::Line, so an unknown number still appears in front of it.
constexpr const char* MissingText = "Zu dieser Nummer ist kein Meldungstext vorhanden.";

// Scans the table from the front, so the first entry with the number wins. The pointer leads into
// constant static data: it stays valid and nobody frees it.
const CatalogueEntry* FindMessage(MessageNumber number) {
    for (const CatalogueEntry& entry : Catalogue)
        if (entry.number == number) return &entry;
    return nullptr;
}

// Appends bytes to a bounded buffer, cutting what does not fit.
struct BoundedWriter {
    char* buffer;
    uint16_t capacity;
    // Never exceeds capacity, because Append is the one place that raises it.
    uint16_t length = 0;

    void Append(const char* text, size_t count) {
        // Cannot wrap below zero, since length stays within capacity. Once the buffer is full,
        // room is 0 and later appends copy nothing.
        size_t room = capacity - length;
        if (count > room) count = room;
        std::memcpy(buffer + length, text, count);
        // The sum is at most capacity, itself a uint16_t, so the cast loses nothing.
        length = static_cast<uint16_t>(length + count);
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
};

// Fetches message number into buffer as GetSystemMessage does. A subject,
// when given, follows the text in parentheses and ends the line whatever
// the layout.
uint16_t FormatMessage(MessageNumber number, const char* subject, char* buffer, uint16_t capacity) {
    // A null entry is no error here; the two lines below choose a fallback layout and text for it.
    const CatalogueEntry* entry = FindMessage(number);
    Layout layout = entry ? entry->layout : Layout::Line;
    const char* text = entry ? entry->text : MissingText;

    BoundedWriter out{buffer, capacity};
    if (layout != Layout::Bare) {
        // "SYS" and the number with at least four digits.
        char digits[FormatUnsignedSize];
        char* end = FormatUnsigned(number, digits);
        out.Append("SYS");
        // Number 5 has one digit, so the loop runs for widths 1, 2 and 3 and gives "SYS0005"; 1003
        // already has four digits and gets no zero.
        for (ptrdiff_t width = end - digits; width < 4; ++width) out.Append("0");
        out.Append(digits);
        out.Append(": ");
    }
    out.Append(text);
    if (subject) {
        out.Append(" (");
        out.Append(subject);
        out.Append(")");
    }
    // A message that is too long loses its tail first, so the closing parenthesis and the CR LF go
    // before the text does.
    if (layout == Layout::Line || subject) out.Append("\r\n");
    // A message that fills the buffer exactly has no NUL, so callers must go by the returned
    // length.
    if (out.length < capacity) buffer[out.length] = '\0';
    return out.length;
}

}  // namespace

MessageState& TheMessages() {
    static MessageState state;
    return state;
}

uint16_t GetSystemMessage(MessageNumber number, char* buffer, uint16_t capacity) {
    return FormatMessage(number, nullptr, buffer, capacity);
}

void ShowSystemMessage(MessageNumber number) {
    MessageState& messages = TheMessages();
    // The whole buffer is offered. A full one would lack the NUL, which does no harm here because
    // the write below uses the length.
    messages.length = GetSystemMessage(number, messages.buffer, sizeof messages.buffer);
    ConsoleWrite(messages.buffer, messages.length);
}

void ShowSystemMessageAbout(MessageNumber number, const char* subject) {
    MessageState& messages = TheMessages();
    // One byte kept back, so that a NUL always follows.
    messages.length = FormatMessage(number, subject, messages.buffer, uint16_t(sizeof messages.buffer - 1));
    // length is at most the buffer size minus one, so this index is always inside the buffer.
    messages.buffer[messages.length] = '\0';
    ConsoleWrite(messages.buffer, messages.length);
}

// A nonzero code serves directly as the message number; text is ignored in that case.
void ReportResult(uint16_t code, const char* text) {
    if (code == 0)
        PrintText(text);
    else
        ShowSystemMessage(code);
}

size_t InsertMessageArguments(const char* templateText, const char* const* arguments, size_t argumentCount,
                              char* output, size_t capacity) {
    // Must come first: the closing NUL is stored unconditionally and needs at least one byte.
    if (capacity == 0) return 0;
    size_t length = 0;
    // Keeps the last byte free for the NUL. Characters that no longer fit are dropped while the
    // loops run on to their ends.
    auto put = [&](char c) {
        if (length + 1 < capacity) output[length++] = c;
    };
    for (const char* p = templateText; *p != '\0'; ++p) {
        // With two arguments, "%2" gives index 1 and is replaced, while "%3" gives index 2 and
        // stays as text. A "%" at the very end sees the NUL as p[1] and fails the digit test. Only
        // one digit is read, so "%10" is argument 1 followed by "0".
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && static_cast<size_t>(p[1] - '1') < argumentCount) {
            // Argument text goes straight to the output, so a "%1" inside an argument is not
            // expanded again.
            for (const char* a = arguments[p[1] - '1']; *a != '\0'; ++a) put(*a);
            ++p;
        } else {
            put(*p);
        }
    }
    output[length] = '\0';
    return length;
}

}  // namespace orvell
