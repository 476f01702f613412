#include "ansi/ansi.h"

#include "boundary.h"
#include "document/document.h"
#include "ems/ems.h"
#include "shared/driver_state.h"

SG_STATE DosFile DocFile;
SG_STATE uint16_t BytesRead;
SG_STATE uint16_t ReadPos;
SG_STATE FarBytes ReadBytes;
SG_STATE char ParamText[kMaxParamText];
SG_STATE uint8_t ParamTextLength;
SG_STATE int16_t Params[kMaxParams];
SG_STATE uint8_t SequenceParamCount;
SG_STATE int32_t SavedCursorX;
SG_STATE int32_t SavedCursorY;

enum : uint8_t {
  kLineFeed = 10,
  kCarriageReturn = 13,
  kEscape = 27,
  kSeparator = ';',
  kIntroducer = '[',
};
enum : int16_t { kMaxParamValue = 32767 };
enum : int32_t { kLastColumn = kColumns - 1 };

// Colour numbers of the sequences (red first) as TextAttribute colours (blue first).
static const uint8_t kColourOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Select graphic rendition, parameters 0 to 7: attribute := (attribute AND
// keep) OR set.
struct SgrRule {
  uint8_t keep;
  uint8_t set;
};
static const SgrRule kSgrRules[8] = {
    {0x00, 0x07},  // 0 reset
    {0xFF, 0x08},  // 1 bold: high intensity
    {0xF7, 0x00},  // 2 faint: intensity off
    {0x00, 0x07},  // 3 italic: reset
    {0x00, 0x07},  // 4 underline: reset
    {0xFF, 0x80},  // 5 blink
    {0xFF, 0x00},  // 6 none
    {0xFF, 0x00},  // 7 none
};
enum : int16_t { kForegroundBase = 30, kBackgroundBase = 40 };

static bool IsDigit(uint8_t b) {
  return b >= '0' && b <= '9';
}

static uint8_t CurrentByte() {
  return FarByte(ReadBytes, ReadPos);
}

// The next piece of the file into ReadBuffer; false when it delivered nothing.
static bool ReadPiece() {
  BytesRead = FileRead(DocFile, ReadBuffer, kReadBufferSize);
  ReadPos = 0;
  return BytesRead != 0;
}

// Moves on to the next byte of the file, across pieces; false when the data
// has ended.
static bool FetchByte() {
  ++ReadPos;
  if (ReadPos < BytesRead) return true;
  if (BytesRead < kReadBufferSize) return false;
  return ReadPiece();
}

static void ClearSequence() {
  ParamTextLength = 0;
  for (uint8_t i = 0; i < kMaxParams; ++i) Params[i] = 0;
  SequenceParamCount = 0;
}

static void AppendParamDigit(uint8_t digit) {
  // A leading zero adds nothing to the value; dropping it keeps the digits
  // that matter within ParamText.
  if (ParamTextLength == 1 && ParamText[0] == '0') ParamTextLength = 0;
  if (ParamTextLength < kMaxParamText) ParamText[ParamTextLength++] = char(digit);
}

// The value of ParamText, limited to the largest value a parameter holds.
static int16_t ParamTextValue() {
  int32_t value = 0;
  for (uint8_t i = 0; i < ParamTextLength; ++i) {
    value = value * 10 + (ParamText[i] - '0');
    if (value > kMaxParamValue) return kMaxParamValue;
  }
  return int16_t(value);
}

// Parameters after the sixth are read and dropped.
static void StoreParam() {
  if (SequenceParamCount < kMaxParams) Params[SequenceParamCount] = ParamTextValue();
  if (SequenceParamCount < 255) ++SequenceParamCount;
  ParamTextLength = 0;
}

static void RaiseMaxLine() {
  if (CursorY > MaxLine && CursorY < LineCapacity) MaxLine = CursorY;
}

static void SelectGraphicRendition() {
  uint8_t count = SequenceParamCount < kMaxParams ? SequenceParamCount : uint8_t(kMaxParams);
  for (uint8_t i = 0; i < count; ++i) {
    int16_t p = Params[i];
    if (p >= 0 && p < 8) {
      CurrentAttr = uint8_t((CurrentAttr & kSgrRules[p].keep) | kSgrRules[p].set);
    } else if (p >= kForegroundBase && p < kForegroundBase + 8) {
      CurrentAttr = uint8_t((CurrentAttr & 0xF8) | kColourOrder[p - kForegroundBase]);
    } else if (p >= kBackgroundBase && p < kBackgroundBase + 8) {
      CurrentAttr = uint8_t((CurrentAttr & 0x8F) | (kColourOrder[p - kBackgroundBase] << 4));
    }
  }
}

static int32_t ColumnWithin(int32_t x) {
  return x > kLastColumn ? int32_t(kLastColumn) : x;
}

// Carries out the sequence whose final byte is final; false when the
// rendering of the file ends here.
static bool DoSequence(uint8_t final) {
  int32_t n = Params[0] == 0 ? 1 : Params[0];
  switch (final) {
    case 'A':
      CursorY -= n;
      if (CursorY < 0) CursorY = 0;
      break;
    case 'B':
      CursorY += n;
      if (CursorY >= LineCapacity) return false;
      RaiseMaxLine();
      break;
    case 'C':
      if (CursorX + n == kColumns) {
        CursorX = 0;
        ++CursorY;
      } else {
        CursorX = ColumnWithin(CursorX + n);
      }
      break;
    case 'D':
      CursorX -= n;
      if (CursorX < 0) CursorX = 0;
      break;
    case 'H':
    case 'F':
      CursorY = Params[0] == 0 ? 0 : Params[0] - 1;
      CursorX = ColumnWithin(Params[1] == 0 ? 0 : Params[1] - 1);
      break;
    case 'm':
      SelectGraphicRendition();
      break;
    case 's':
      SavedCursorX = CursorX;
      SavedCursorY = CursorY;
      break;
    case 'u':
      CursorX = ColumnWithin(SavedCursorX);
      CursorY = SavedCursorY;
      break;
    default:  // J and K leave the Document as it is; other finals do nothing
      break;
  }
  return true;
}

enum SequenceResult { kSequenceDone, kRenderingEnds, kInterpretAfresh };

// The ESC at ReadPos and the sequence it begins.
static SequenceResult InterpretSequence() {
  ClearSequence();
  if (!FetchByte()) return kRenderingEnds;
  uint8_t b = CurrentByte();
  // An ESC without [ is dropped alone; the byte after it counts as any other.
  if (b != kIntroducer) return kInterpretAfresh;
  b = kSeparator;
  while (IsDigit(b) || b == kSeparator) {
    if (!FetchByte()) return kRenderingEnds;
    b = CurrentByte();
    if (IsDigit(b))
      AppendParamDigit(b);
    else
      StoreParam();
  }
  return DoSequence(b) ? kSequenceDone : kRenderingEnds;
}

// The byte at ReadPos; false when the rendering of the file ends.
static bool InterpretByte() {
  for (;;) {
    CurrentChar = CurrentByte();
    switch (CurrentChar) {
      case kEscape:
        switch (InterpretSequence()) {
          case kSequenceDone:
            return true;
          case kRenderingEnds:
            return false;
          case kInterpretAfresh:
            continue;
        }
        return true;
      case kCarriageReturn:
        CursorX = 0;
        return true;
      case kLineFeed:
        ++CursorY;
        RaiseMaxLine();
        return true;
      default:
        PutCell();
        return true;
    }
  }
}

void RenderFile() {
  CursorX = 0;
  CursorY = 0;
  CurrentAttr = DefaultAttr;
  MaxLine = 0;
  SavedCursorX = 0;
  SavedCursorY = 0;
  HighestPage = 0;
  ClearSequence();
  if (LineCapacity > 0) {  // without pages there is no page 0 to blank
    EmsMapPage(0, 0);
    BlankPage();
  }
  if (FileOpen(DocFile, FileName) != 0) return;
  ReadBytes = FarBytesAt(ReadBuffer);
  for (;;) {
    if (!ReadPiece()) return;
    do {
      if (!InterpretByte()) return;
      ++ReadPos;
    } while (ReadPos < BytesRead);
    if (BytesRead < kReadBufferSize) return;
  }
}
