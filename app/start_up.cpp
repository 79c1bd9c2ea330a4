#include "app/start_up.h"

#include <array>
#include <string_view>

#include "platform/dos/program_arguments.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/cp852.h"
#include "screen/primitives.h"
#include "serial/serial_driver.h"

namespace app {

using screen::operator""_cp852;

std::uint8_t PortNumber = 0;

namespace {

constexpr auto kTitle =
    "     *********** Generator przebiegów prostokątnych na port com-1 ********      "_cp852;
constexpr auto kBannerLine = "               ZELMORAK SOFTWARE                  "_cp852;
constexpr auto kCreditLine = "[ prostokat wersja 1.0 ]"_cp852;
constexpr auto kFirstMessage = "Inicjacja portu 9600 bps, COM1"_cp852;
constexpr auto kSecondMessage = " Wciśnij 1 Menu  lub Enter wysyłanie  "_cp852;
static_assert(kTitle.size() == 80 && kBannerLine.size() == 50 && kCreditLine.size() == 24);

constexpr auto kMenuBlank = "                                   "_cp852;
constexpr auto kMenu1 = "  1 - Powrót do menu.              "_cp852;
constexpr auto kMenuS = "  S - Wysyłanie przebiegu na com.  "_cp852;
constexpr auto kMenu3 = "  3 - Prędkość transmisji.         "_cp852;
constexpr auto kMenu4 = "  4 - Częstotliwość.               "_cp852;
constexpr auto kMenu5 = "  5 - Wypełnienie impulsu.         "_cp852;
constexpr auto kMenu6 = "  6 - Podgląd portu                "_cp852;
constexpr auto kMenu7 = "  7 - Zapis transmisji na dysku.   "_cp852;
constexpr std::array<std::string_view, 8> kMenuLines = {kMenuBlank, kMenu1, kMenuS, kMenu3,
                                                        kMenu4,     kMenu5, kMenu6, kMenu7};
constexpr auto kMenuLabel = "[ MENU ]"_cp852;
constexpr auto kExitLabel = "[ ESC-wyjście ]"_cp852;

constexpr int kMenuFirstRow = 7;
constexpr double kLineSpeed = 9600.0;
constexpr std::uint8_t kFifoLevel = 14;

}  // namespace

void DrawBanner() {
  screen::SetForeground(screen::kWhite);
  screen::SetBackground(screen::kLightGrey);
  screen::DrawFrame(15, 3, 66, 5);
  screen::SetForeground(screen::kWhite);
  screen::SetBackground(screen::kLightGrey);
  screen::MoveCursor(16, 4);
  screen::WriteText(kBannerLine);
  screen::MoveCursor(40, 5);
  screen::WriteText(kCreditLine);
}

void DrawMainMenu() {
  screen::SetForeground(screen::kYellow);
  screen::SetBackground(screen::kBlue);
  int row = kMenuFirstRow;
  for (const std::string_view line : kMenuLines) screen::WriteAt(4, row++, line);
  screen::SetForeground(screen::kWhite);
  screen::DrawFrame(3, 7, 39, 15);
  screen::MoveCursor(5, 7);
  screen::WriteText(kMenuLabel);
  screen::MoveCursor(22, 15);
  screen::WriteText(kExitLabel);
}

std::uint8_t PortChosenBy(std::string_view first_argument) {
  return first_argument == "-2" ? 2 : 1;
}

void StartUp() {
  PortNumber = PortChosenBy(dos::ParamStr(1));  // the empty text when there is no argument
  serial::OpenPort(PortNumber, kLineSpeed, "8n1");
  serial::SetFifo(PortNumber, kFifoLevel);
  screen::SetForeground(screen::kYellow);
  screen::MoveCursor(1, 1);
  screen::WriteLine(kTitle);
  screen::StatusLeft(kFirstMessage);
  screen::DelayMs(900);
  screen::StatusLeft(kSecondMessage);
  screen::DelayMs(2000);
}

}  // namespace app
