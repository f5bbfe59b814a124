// The answers to --help and --version.
#include "ccp/usage.h"

#include <cstring>

#include "orvell_version.h"

namespace orvell {

// Answers the two information requests of the command line. InfoRequestOf only classifies an
// argument; it prints nothing, so the caller picks UsageText or VersionLine from the result and
// does the output.
InfoRequest InfoRequestOf(const char* argument) {
    // The comparisons cover the whole argument and respect case: "--HELP" and "-help" both give
    // None. The argument must be a NUL-terminated string, not null.
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "/?") == 0)
        return InfoRequest::Help;
    // The version has no short form, so "-v" falls through to None.
    if (std::strcmp(argument, "--version") == 0) return InfoRequest::Version;
    return InfoRequest::None;
}

// The pieces join into one string, so each line needs its own \n, or the next one runs on behind
// it. A const array at namespace scope would be private to this source; the extern declaration in
// ccp/usage.h, included above, is what lets other sources link to it. That declaration gives no
// bound, so they must take the length from the NUL and cannot use sizeof. Umlauts may take more
// than one byte: align the columns by characters, not bytes.
const char UsageText[] =
    "Aufruf: orvell [/B] [/K Befehl | /C Befehl]\n"
    "        orvell --help | -h | /?\n"
    "        orvell --version\n"
    "\n"
    "Eine CP/M-2.2-Maschine im Terminal: führt .COM-Programme aus, mit eigener\n"
    "Befehlsverarbeitung und einem Debugger.\n"
    "\n"
    "Schalter:\n"
    "  /K Befehl     führt den Befehl aus (eingebaut, .SUB oder .COM) und bleibt\n"
    "                danach an der Eingabeaufforderung\n"
    "  /C Befehl     führt den Befehl aus und endet danach mit Status 1\n"
    "  /B            Standardeingabe und -ausgabe, wie sie sind (Datei, Pipe oder\n"
    "                Terminal): kein Terminalmodus, keine Farben, keine\n"
    "                Statuszeilen; LF ist die Eingabetaste. Steht als erstes\n"
    "                Argument, vor /K oder /C: orvell /B /C ASM DUMP\n"
    "                Status am Ende: 0 normal, 1 Fehlercode (BDOS 108), 2 nicht\n"
    "                von selbst beendet, 3 unbekannter oder gescheiterter\n"
    "                Befehl, n nach EXIT n\n"
    "  --help, -h, /?  diese Hilfe\n"
    "  --version     Name und Version\n"
    "\n"
    "Laufwerke:\n"
    "  ORVELL_DRIVE_A .. ORVELL_DRIVE_Z  das Verzeichnis des Laufwerks; ohne\n"
    "                ORVELL_DRIVE_A ist A: das Verzeichnis, in dem orvell startet\n"
    "\n"
    "Einstellungen (Umgebungsvariablen, mit SET änderbar):\n"
    "  CCP-PROMPT    die Eingabeaufforderung, Vorgabe ($P)\n"
    "  DEB-PROMPT    die Eingabeaufforderung des Debuggers, Vorgabe ->\n"
    "  DEBUG         ON: jedes Programm startet im Debugger\n"
    "  BREAK         ON: Strg+C beendet ein Programm sofort\n"
    "  ASCII_SIZE    7_BIT: Bildschirmausgabe auf sieben Bit\n"
    "  CPU           8080 oder Z80: der Prozessor der Programme, Vorgabe 8080;\n"
    "                AUTO: 8080 bis zum ersten Z80-Befehl, dann Z80\n"
    "  PORTS         STOP: IN und OUT halten das Programm im Debugger an\n"
    "                (Vorgabe); IGNORE: IN liest 0FFh, OUT bewirkt nichts\n"
    "  TERMINAL      ANSI, ADM3A, VT52 oder VT100: das Terminal, für das ein\n"
    "                Programm schreibt (ADM3A, VT52, VT100: 24 Zeilen);\n"
    "                Vorgabe ANSI\n"
    "  KEYS          PC, WORDSTAR, ADM3A, VT52 oder ANSI: die Bytes der Cursor-\n"
    "                und Editiertasten für Programme; Vorgabe PC\n"
    "  COMSPEC       das Programm, das SHELL startet\n"
    "  LIST          Datei (oder |Befehl) für den Drucker LST:\n"
    "  PUNCH         Datei (oder |Befehl) für den Locher PUN:\n"
    "  READER        Datei für den Leser RDR:\n"
    "  TRACE         eine Datei: jeder BDOS- und BIOS-Aufruf eines Programms\n"
    "                wird dort angehängt (eine Zeile je Aufruf)\n"
    "  NO_COLOR      Statuszeilen ohne Farben\n"
    "\n"
    "Handbuch: man orvell\n";

// The first piece is made a std::string because + cannot join two bare literals. The text is built
// anew on each call and belongs to the caller.
std::string VersionLine() { return std::string("ORVELL ") + ORVELL_VERSION + "\n"; }

}  // namespace orvell
