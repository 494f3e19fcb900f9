// The system's own error codes, 140-171, by name; their messages are in
// the message table behind ShowError (MessageBox.cpp). Codes 1-139 are the
// table engine's (store/EngineErrors.h).
#pragma once
#include "platform/Types.h"

namespace qh {

namespace SystemError {
constexpr ErrorCode OutOfMemory = 140, CannotCreateTextFile = 141, CannotOpenTextFile = 142,
                    CannotCloseTextFile = 143, CannotDeleteTextFile = 144, HeadingTooLong = 145,
                    TooManyReportItems = 146, TooManyRelations = 147, DatesOutOfOrder = 148,
                    ItemAlreadyChosen = 149, NoSavedQuery = 150, NoSavedStatistics = 151,
                    PieAngleWrong = 152, CannotGroupByItem = 153, CannotTotalItem = 154,
                    TextFileSeekFailed = 155, ResultTooLarge = 156, SelectorResultWrong = 157,
                    SavedQueryLookupFailed = 158, SavedStatisticsLookupFailed = 159,
                    GraphicsInitFailed = 160, TooLittleDataToForecast = 161, NoSuchGoods = 162,
                    TooManyConditions = 163, WrongOldPassword = 164, PasswordsDiffer = 165,
                    CannotDeleteSystemUser = 166, WrongPassword = 167, TooManyStatisticsItems = 168,
                    NotASystemUser = 169;
// No calculator or calendar program to start; the message names the setting.
constexpr ErrorCode NoCalculatorProgram = 170, NoCalendarProgram = 171;
}  // namespace SystemError

}  // namespace qh
