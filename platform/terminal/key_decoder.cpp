#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "platform/pc/cp852_font.h"
#include "platform/terminal/dos_keys.h"

namespace terminal {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr int kParameterLimit = 10000;  // larger numbers are no key's; stop growing there
constexpr int kX10MouseBytes = 3;       // button, column, row

void Extended(std::uint8_t code, std::vector<std::uint8_t>& keys) {
  if (code == 0) return;
  keys.push_back(0);
  keys.push_back(code);
}

// A typed letter is looked up only from 0x80 up: below that the terminal sends ASCII as itself,
// and the PC glyphs of the control bytes are not typed.
constexpr std::size_t kFirstTypedLetter = 0x80;

struct TildeKey {
  int number;
  Key key;
  int implied;  // modifiers the number itself stands for
};

// "ESC [ n ~": VT220 and xterm numbers, rxvt's Home 7 and End 8, and the Shift-F3..F10 that
// rxvt and the Linux console send as F13..F20 (their Shift-F1/F2 are F11/F12 and cannot be
// told apart).
constexpr std::array<TildeKey, 28> kTildeKeys = {{
    {1, Key::kHome, 0},     {2, Key::kInsert, 0},   {3, Key::kDelete, 0},   {4, Key::kEnd, 0},
    {5, Key::kPageUp, 0},   {6, Key::kPageDown, 0}, {7, Key::kHome, 0},     {8, Key::kEnd, 0},
    {11, Key::kF1, 0},      {12, Key::kF2, 0},      {13, Key::kF3, 0},      {14, Key::kF4, 0},
    {15, Key::kF5, 0},      {17, Key::kF6, 0},      {18, Key::kF7, 0},      {19, Key::kF8, 0},
    {20, Key::kF9, 0},      {21, Key::kF10, 0},     {23, Key::kF11, 0},     {24, Key::kF12, 0},
    {25, Key::kF3, kShift}, {26, Key::kF4, kShift}, {28, Key::kF5, kShift}, {29, Key::kF6, kShift},
    {31, Key::kF7, kShift}, {32, Key::kF8, kShift}, {33, Key::kF9, kShift}, {34, Key::kF10, kShift},
}};

struct LetterKey {
  std::uint8_t letter;
  Key key;
};

// The letters that end a cursor or F1-F4 sequence, in CSI and SS3 forms alike.
constexpr std::array<LetterKey, 11> kLetterKeys = {{
    {'A', Key::kUp},
    {'B', Key::kDown},
    {'C', Key::kRight},
    {'D', Key::kLeft},
    {'H', Key::kHome},
    {'F', Key::kEnd},
    {'P', Key::kF1},
    {'Q', Key::kF2},
    {'R', Key::kF3},
    {'S', Key::kF4},
    {'Z', Key::kBackTab},
}};

// rxvt's lower-case cursor letters: Shift-cursor after CSI, Ctrl-cursor after SS3.
constexpr std::array<LetterKey, 4> kRxvtCursorKeys = {{
    {'a', Key::kUp},
    {'b', Key::kDown},
    {'c', Key::kRight},
    {'d', Key::kLeft},
}};

template <std::size_t N>
Key KeyOf(const std::array<LetterKey, N>& table, std::uint8_t letter) {
  for (const LetterKey& entry : table) {
    if (entry.letter == letter) return entry.key;
  }
  return Key::kNone;
}

// xterm's modifier parameter m (1 + bits); -1 for a number no terminal sends for keys.
int ModifiersFrom(int parameter) {
  if (parameter <= 1) return 0;
  if (parameter > 16) return -1;
  return parameter - 1;
}

// What the keypad sends in application mode after SS3, as the keys it is labelled with.
std::uint8_t KeypadByte(std::uint8_t final_byte) {
  constexpr std::array<std::uint8_t, 16> kKeypad = {'*', '+', ',', '-', '.', '/', '0', '1',
                                                    '2', '3', '4', '5', '6', '7', '8', '9'};
  if (final_byte >= 'j' && final_byte <= 'y') return kKeypad[final_byte - 'j'];
  if (final_byte == 'M') return kEnter;
  if (final_byte == 'X') return '=';
  return 0;
}

struct Decoded {
  Key key = Key::kNone;
  int modifiers = 0;  // negative: a modifier number no key has
};

// The endings of "ESC [ n ~": VT220's '~', and rxvt's Ctrl '^', Ctrl-Shift '@', Shift '$'.
bool NumberedFinal(std::uint8_t final_byte) {
  return final_byte == '~' || final_byte == '^' || final_byte == '@' || final_byte == '$';
}

// "ESC [ n ~" and "ESC [ n ; m ~" with their rxvt endings.
Decoded NumberedKey(std::uint8_t final_byte, std::span<const int> parameters) {
  if (parameters.empty() || parameters.size() > 2) return {};
  Decoded decoded;
  decoded.modifiers = parameters.size() == 2 ? ModifiersFrom(parameters[1]) : 0;
  for (const TildeKey& tilde : kTildeKeys) {
    if (tilde.number == parameters[0]) {
      decoded.key = tilde.key;
      decoded.modifiers |= tilde.implied;
    }
  }
  if (final_byte == '^') decoded.modifiers |= kCtrl;
  if (final_byte == '@') decoded.modifiers |= kCtrl | kShift;
  if (final_byte == '$') decoded.modifiers |= kShift;
  return decoded;
}

// "ESC [ X", "ESC [ 1 ; m X", "ESC O X", and old xterm's "ESC O m X". A first number above 1
// is a cursor position report ("ESC [ 24 ; 80 R"), not a key.
Decoded LetteredKey(std::uint8_t final_byte, std::span<const int> parameters) {
  if (parameters.size() > 2 || (parameters.size() == 2 && parameters[0] > 1)) return {};
  return {KeyOf(kLetterKeys, final_byte),
          parameters.empty() ? 0 : ModifiersFrom(parameters.back())};
}

}  // namespace

void KeyDecoder::Feed(std::uint8_t byte, std::vector<std::uint8_t>& keys) {
  switch (state_) {
    case State::kGround:
      return Ground(byte, keys);
    case State::kEscape:
      return AfterEscape(byte, keys);
    case State::kCsi:
    case State::kSs3:
      return InSequence(byte, keys);
    case State::kLinuxFunction:
      return LinuxFunction(byte, keys);
    case State::kMouse:
      if (--bytes_to_skip_ == 0) state_ = State::kGround;
      return;
    case State::kUtf8:
      return InUtf8(byte, keys);
  }
}

void KeyDecoder::Expire(std::vector<std::uint8_t>& keys) {
  switch (state_) {
    case State::kGround:
      return;
    case State::kEscape:
      if (alt_prefix_) keys.push_back(kEsc);
      keys.push_back(kEsc);
      break;
    case State::kCsi:
    case State::kSs3:
      return AbandonSequence(keys);
    case State::kUtf8:
      utf8_.Reset();
      break;  // half a key is no key
    case State::kLinuxFunction:
    case State::kMouse:
      break;  // half a key is no key
  }
  state_ = State::kGround;
  alt_prefix_ = false;
}

void KeyDecoder::Ground(std::uint8_t byte, std::vector<std::uint8_t>& keys) {
  switch (byte) {
    case kEsc:
      state_ = State::kEscape;
      alt_prefix_ = false;
      return;
    case 0x00:
      return Extended(kCtrlAtScanCode, keys);
    case '\r':
    case '\n':
      keys.push_back(kEnter);
      return;
    case 0x7F:
    case 0x08:
      keys.push_back(kBackspace);
      return;
    default:
      if (byte >= 0x80) return InUtf8(byte, keys);
      keys.push_back(byte);  // printable, Tab, and every Ctrl key as itself
  }
}

void KeyDecoder::AfterEscape(std::uint8_t byte, std::vector<std::uint8_t>& keys) {
  if (byte == kEsc) {
    if (alt_prefix_) keys.push_back(kEsc);  // three in a row: the first was Esc itself
    alt_prefix_ = true;
    return;
  }
  if (byte == '[') return BeginSequence(State::kCsi);
  if (byte == 'O') return BeginSequence(State::kSs3);
  // ESC ESC before anything but a sequence: the first ESC was the Esc key.
  if (std::exchange(alt_prefix_, false)) keys.push_back(kEsc);
  state_ = State::kGround;
  if (const std::uint8_t code = AltScanCodeFor(byte); code != 0) return Extended(code, keys);
  // Alt with a key the PC has no Alt code for: Esc was pressed, then the key.
  keys.push_back(kEsc);
  Ground(byte, keys);
}

void KeyDecoder::BeginSequence(State state) {
  state_ = state;
  parameters_.fill(0);
  parameter_count_ = 0;
  sequence_started_ = false;
  sequence_odd_ = false;
}

void KeyDecoder::InSequence(std::uint8_t byte, std::vector<std::uint8_t>& keys) {
  if (byte >= 0x30 && byte <= 0x3F) return Parameter(byte);
  if (byte >= 0x20 && byte <= 0x2F) {
    // rxvt ends Shift-function keys with '$' ("ESC [ 11 $"), a byte that elsewhere leads on
    // to a final byte; no other key sequence puts it after plain digits.
    if (byte == '$' && state_ == State::kCsi && parameter_count_ == 1 && !sequence_odd_) {
      return FinishSequence(byte, keys);
    }
    sequence_started_ = true;
    sequence_odd_ = true;
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    if (state_ == State::kCsi && !sequence_started_ && byte == '[') {
      state_ = State::kLinuxFunction;
      return;
    }
    if (state_ == State::kCsi && !sequence_started_ && byte == 'M') {
      state_ = State::kMouse;
      bytes_to_skip_ = kX10MouseBytes;
      return;
    }
    return FinishSequence(byte, keys);
  }
  // A byte no sequence holds: the sequence was cut short, and the byte is a key of its own.
  AbandonSequence(keys);
  Feed(byte, keys);
}

void KeyDecoder::Parameter(std::uint8_t byte) {
  sequence_started_ = true;
  if (byte <= '9') {
    if (parameter_count_ == 0) parameter_count_ = 1;
    int& value = parameters_[parameter_count_ - 1];
    value = std::min(value * 10 + (byte - '0'), kParameterLimit);
  } else if (byte == ';') {
    if (parameter_count_ == 0) parameter_count_ = 1;
    if (parameter_count_ == kMaxParameters) {
      sequence_odd_ = true;
    } else {
      ++parameter_count_;
    }
  } else {
    // ':' sub-parameters and the private markers '<' '=' '>' '?' belong to mouse reports and
    // answers to queries, never to a key we know.
    sequence_odd_ = true;
  }
}

void KeyDecoder::FinishSequence(std::uint8_t final_byte, std::vector<std::uint8_t>& keys) {
  const bool ss3 = state_ == State::kSs3;
  const int alt = std::exchange(alt_prefix_, false) ? kAlt : 0;
  state_ = State::kGround;
  if (sequence_odd_) return;
  if (ss3 && KeypadByte(final_byte) != 0) return keys.push_back(KeypadByte(final_byte));

  const std::span<const int> parameters(parameters_.data(), parameter_count_);
  Decoded decoded;
  if (!ss3 && NumberedFinal(final_byte)) {
    decoded = NumberedKey(final_byte, parameters);
  } else if (KeyOf(kLetterKeys, final_byte) != Key::kNone) {
    decoded = LetteredKey(final_byte, parameters);
  } else if (parameters.empty()) {
    decoded = {KeyOf(kRxvtCursorKeys, final_byte), ss3 ? kCtrl : kShift};
  }
  // Anything else (focus reports, bracketed-paste markers, answers to queries we never made)
  // is swallowed whole.
  if (decoded.key == Key::kNone || decoded.modifiers < 0) return;
  Extended(ScanCodeFor(decoded.key, decoded.modifiers | alt), keys);
}

void KeyDecoder::AbandonSequence(std::vector<std::uint8_t>& keys) {
  const bool ss3 = state_ == State::kSs3;
  state_ = State::kGround;
  if (sequence_started_) {
    alt_prefix_ = false;
    return;
  }
  // Only the introducer came: that was Alt-[ or Alt-O typed, not the start of a sequence.
  if (std::exchange(alt_prefix_, false)) keys.push_back(kEsc);
  Extended(AltScanCodeFor(ss3 ? 'O' : '['), keys);
}

void KeyDecoder::LinuxFunction(std::uint8_t byte, std::vector<std::uint8_t>& keys) {
  const int alt = std::exchange(alt_prefix_, false) ? kAlt : 0;
  state_ = State::kGround;
  if (byte < 'A' || byte > 'E') return;
  constexpr std::array<Key, 5> kKeys = {Key::kF1, Key::kF2, Key::kF3, Key::kF4, Key::kF5};
  Extended(ScanCodeFor(kKeys[byte - 'A'], alt), keys);
}

// A byte of no character is dropped, and one that cuts a character short is taken for what it is.
void KeyDecoder::InUtf8(std::uint8_t byte, std::vector<std::uint8_t>& keys) {
  using Kind = text::Utf8Decoder::Step::Kind;
  const text::Utf8Decoder::Step step = utf8_.Feed(byte);
  if (step.kind == Kind::kMore) {
    state_ = State::kUtf8;
    return;
  }
  state_ = State::kGround;
  if (step.kind == Kind::kCutShort) return Ground(byte, keys);
  if (step.kind != Kind::kCharacter) return;
  // A letter code page 852 lacks cannot be typed into the program at all.
  if (const auto cp852 = pc::Cp852ByteShowing(step.code_point, kFirstTypedLetter)) {
    keys.push_back(*cp852);
  }
}

}  // namespace terminal
