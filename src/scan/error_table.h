// The eight errors the Error register can name, with the line shown on the scan screen and the
// text stored in the error log. Entry i belongs to ata::kErrorValues[i].
#pragma once

#include "ata/registers.h"
#include "platform/cp866.h"

namespace scan {

struct ErrorTexts {
    // Shown at (1,3) with the sector's LBA: the digits, then exactly 46 characters.
    cp866::Text<128> screen_format;
    // Stored in the log after the LBA: 47 characters.
    cp866::Text<128> log_text;
};

inline constexpr ErrorTexts kErrorTexts[ata::kErrorCodeCount] = {
    {cp866::text<128>(u8"%lu MED  Ошибка носителя                         "),
     cp866::text<128>(u8" MED  Ошибка носителя                          ")},
    {cp866::text<128>(u8"%lu NM   Носитель отсутствует                    "),
     cp866::text<128>(u8" NM   Носитель отсутствует                     ")},
    {cp866::text<128>(u8"%lu ABRT Аварийное прекращение выполнения команды"),
     cp866::text<128>(u8" ABRT Аварийное прекращение выполнения команды ")},
    {cp866::text<128>(u8"%lu MCR  Смена носителя информации               "),
     cp866::text<128>(u8" MCR  Смена носителя информации                ")},
    {cp866::text<128>(u8"%lu IDNF Сектор с заданным адресом не найден     "),
     cp866::text<128>(u8" IDNF Сектор с заданным адресом не найден      ")},
    {cp866::text<128>(u8"%lu MC   Произведена смена носителя информации   "),
     cp866::text<128>(u8" MC   Произведена смена носителя информации    ")},
    {cp866::text<128>(u8"%lu UNC  Некорректируемая ошибка данных          "),
     cp866::text<128>(u8" UNC  Некорректируемая ошибка данных           ")},
    {cp866::text<128>(u8"%lu ICRC Ошибка по контрольному CRC-коду         "),
     cp866::text<128>(u8" ICRC Ошибка по контрольному CRC-коду          ")},
};

}  // namespace scan
