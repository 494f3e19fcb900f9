// The table catalog: 43 slots naming every table the system opens by
// number, the Chinese titles of slots 0-33, and the table names derived
// from a contract slot's path.
#pragma once
#include <cstdint>
#include <string>

namespace qh {

constexpr int kCatalogSlots = 43;
constexpr int kCatalogSlotSize = 36;
constexpr int kTitledSlots = 34;

// The slots by what they hold: one name per slot, the numbers every task
// opens its tables by. Slots 5/6, 28/29, 30/31 and 32/33 are sales/purchase
// pairs; "work" tables hold the contracts in force.
namespace CatalogSlot {
constexpr uint16_t Goods = 0, Clients = 1, Staff = 2, Sales = 3, Purchases = 4, SalesContracts = 5,
                   PurchaseContracts = 6, Stock = 7, GoodsReceived = 8, GoodsIssued = 9,
                   Shortages = 10, DamagedGoods = 11, Market = 12, Documents = 13,
                   BusinessCards = 14, ManagerDiary = 15, CodeTranslation = 16, Regions = 17,
                   PlaceNames = 18, ClientTerms = 19, ClientClasses = 20, Professions = 21,
                   SigningMethods = 22, DeliveryWays = 23, PaymentWays = 24, DamageKinds = 25,
                   MarketFlags = 26, DocumentClasses = 27, SalesContractList = 28,
                   PurchaseContractList = 29, SalesWorkList = 30, PurchaseWorkList = 31,
                   SalesWork = 32, PurchaseWork = 33, FieldCaptions = 34, SavedQueries = 35,
                   SavedQueriesSecond = 36, SavedStatistics = 37, Scratch = 38, Organisation = 39,
                   ChangeFlags = 40, QueryResult = 41, StatisticsResult = 42;
}  // namespace CatalogSlot

// Slot texts; before configuration a group digit and a bare table name.
extern char TableCatalog[kCatalogSlots][kCatalogSlotSize];
extern const char TableTitles[kTitledSlots][9];

// Puts every slot back to its stored text (start-up and tests).
void ResetTableCatalog();

// Derived names: path less its last 4 characters + "NAME" / + "WNAM"; the
// scratch table: the 4 characters 8 from the end + "TEMP", no directory.
std::string ContractListPath(const char* contractPath);
std::string WorkListPath(const char* workPath);
std::string ScratchTableName(const char* contractPath);

}  // namespace qh
