// The address cache: rounding, version stamps, batches.
#include <atomic>
#include <thread>

#include "DbFixture.h"

using namespace dbtest;

// Every test starts logged in, so the address database exists before a test opens its own
// connection to it. The tests write through the cache, which rounds a position to its cell and
// stamps the row, and then check the result both through lookups and through direct SQL on the
// table. Remembered lookups live in the cache and not in the file, so a row planted by direct SQL
// counts only if its cell has not been asked yet.
class AddressCacheTest : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        Login();
    }
    static constexpr const char* kTable = "TableAddressMap_0_0";
};

TEST_F(AddressCacheTest, PositionsShareRowsWithinFourMillionths) {
    // Rounding goes toward zero in steps of 4: 1003 becomes 1000, and -7 and -5 both become -4,
    // not -8.
    ASSERT_EQ(0, db()->MA_InsertData(1003, 2000, L"Main St", L"Town"));
    ASSERT_EQ(0, db()->MA_InsertData(-7, -5, L"South", L"S"));
    std::wstring address, city;
    // 1001 and 2003 round to 1000 and 2000, the cell just written from 1003 and 2000.
    ASSERT_EQ(0, db()->MA_FindAddressCity(1001, 2003, address, city));
    EXPECT_EQ(L"Main St", address);
    EXPECT_EQ(L"Town", city);
    Sql cache(AddressDb());
    EXPECT_EQ(Rows({{"1000", "2000", "20180808"}, {"-4", "-4", "20180808"}}),
              cache.Query(std::string("SELECT JingDu, WeiDu, Flag FROM ") + kTable + " ORDER BY rowid;"));
    EXPECT_EQ(L"South", db()->MA_FindAddress(-5, -6));
    // 9 rounds to 8, a cell nobody wrote; a miss gives an empty text here, not an error.
    EXPECT_EQ(L"", db()->MA_FindCity(9, 9));
}

TEST_F(AddressCacheTest, OldStampIsAMissAndIsReplaced) {
    {
        Sql cache(AddressDb());
        // The stamp is one below the 20180808 that the cache writes. The row has to go in before
        // the first lookup of this cell, because the outcome of that lookup is remembered.
        ASSERT_EQ(0, cache.Exec(std::string("INSERT INTO ") + kTable + " VALUES (1000, 2000, 'old', 'c', 20180807);"));
    }
    std::wstring address = L"keep", city = L"keep";
    // A miss returns 1 and leaves both output texts as the caller set them.
    EXPECT_EQ(1, db()->MA_FindAddressCity(1000, 2000, address, city));
    EXPECT_EQ(L"keep", address);
    ASSERT_EQ(0, db()->MA_InsertData(1000, 2000, L"it's new", L"c"));
    EXPECT_EQ(L"it's new", db()->MA_FindAddress(1000, 2000));
    Sql cache(AddressDb());
    // The new row took the place of the outdated one; a count of 2 would mean that both stamps
    // live side by side for one cell.
    EXPECT_EQ(1, cache.Count(kTable));
}

// The table is asked once per cell: a row put in by another connection after the
// cell was looked up stays unseen (what was found, or missed, is remembered),
// while writes through the cache itself are seen at once, hits and misses alike.
TEST_F(AddressCacheTest, EachCellIsAskedOnceUntilTheCacheWritesIt) {
    ASSERT_EQ(0, db()->MA_InsertData(4000, 4000, L"known", L"k"));
    EXPECT_EQ(L"known", db()->MA_FindAddress(4001, 4002));
    // This miss is remembered for cell 8000, 8000 and is what the later check at 8003, 8001 relies
    // on.
    EXPECT_EQ(L"", db()->MA_FindAddress(8000, 8000));
    {
        Sql cache(AddressDb());
        // Both statements go past the cache: one changes a cell that was found, the other fills a
        // cell that was missed.
        ASSERT_EQ(0, cache.Exec(std::string("UPDATE ") + kTable + " SET Address = 'elsewhere' WHERE JingDu = 4000;"));
        ASSERT_EQ(0, cache.Exec(std::string("INSERT INTO ") + kTable + " VALUES (8000, 8000, 'beside', 'b', 20180808);"));
    }
    EXPECT_EQ(L"known", db()->MA_FindAddress(4000, 4000)) << "the cell is not asked again";
    std::wstring address = L"keep", city = L"keep";
    EXPECT_EQ(1, db()->MA_FindAddressCity(8003, 8001, address, city)) << "nor is a cell that missed";
    EXPECT_EQ(L"keep", address);

    // 8002 rounds to 8000, so this write has to replace both the remembered miss and the 'beside'
    // row.
    ASSERT_EQ(0, db()->MA_InsertData(8002, 8000, L"written", L"w"));
    EXPECT_EQ(L"written", db()->MA_FindAddress(8000, 8003));
    // 4003 rounds to 4000: a batch must refresh a remembered hit just as a single insert does.
    _tagGPSAddressInfoEx_S entry{4003, 4000, L"batched", L"b"};
    _tagGPSAddressInfoEx_S* list[] = {&entry};
    ASSERT_EQ(0, db()->MA_BetchInsert(list, 1));
    EXPECT_EQ(0, db()->MA_FindAddressCity(4000, 4000, address, city));
    EXPECT_EQ(L"batched", address);
    EXPECT_EQ(L"b", city);
}

TEST_F(AddressCacheTest, BatchesAreStoredWholeAndLaterEntriesWin) {
    // The vector gets its full size up front, so the pointers collected below stay valid while the
    // entries are filled.
    std::vector<_tagGPSAddressInfoEx_S> entries(20000);
    std::vector<_tagGPSAddressInfoEx_S*> ptrs;
    for (int i = 0; i < 20000; ++i) {
        entries[i] = {i * 4, 1000, L"addr " + std::to_wstring(i) + L" 'q'", L"city"};
        ptrs.push_back(&entries[i]);
    }
    entries[19999] = {1, 1000, L"later", L"city"};  // rounds to the position of entry 0
    ASSERT_EQ(0, db()->MA_BetchInsert(ptrs.data(), static_cast<int>(ptrs.size())));
    Sql cache(AddressDb());
    // Entries 0 to 19998 have a cell each and the last one falls on the cell of entry 0, so 20000
    // entries leave 19999 rows.
    EXPECT_EQ(19999, cache.Count(kTable));
    EXPECT_EQ(L"later", db()->MA_FindAddress(0, 1000));
    // An entry from the middle, at 49380, shows that quotes in the text survive the batch.
    EXPECT_EQ(L"addr 12345 'q'", db()->MA_FindAddress(12345 * 4, 1000));
}

TEST_F(AddressCacheTest, FailedBatchStoresNothing) {
    Sql other(AddressDb());
    // The exclusive lock outlasts the 50 ms busy time-out set by the fixture, so the writes below
    // give up with the busy code.
    ASSERT_EQ(0, other.Exec("BEGIN EXCLUSIVE;"));
    std::vector<_tagGPSAddressInfoEx_S> entries(1000);
    std::vector<_tagGPSAddressInfoEx_S*> ptrs;
    for (int i = 0; i < 1000; ++i) {
        entries[i] = {i * 4, 8, L"a", L"c"};
        ptrs.push_back(&entries[i]);
    }
    EXPECT_EQ(5, db()->MA_BetchInsert(ptrs.data(), 1000));  // SQLITE_BUSY, not 101 or success
    EXPECT_EQ(5, db()->MA_InsertData(1, 2, L"a", L"c"));
    ASSERT_EQ(0, other.Exec("COMMIT;"));
    EXPECT_EQ(0, other.Count(kTable));
    // The same batch goes through once the lock is gone: the failure left no open transaction or
    // other state behind.
    ASSERT_EQ(0, db()->MA_BetchInsert(ptrs.data(), 1000));
    EXPECT_EQ(1000, other.Count(kTable));
}

TEST_F(AddressCacheTest, LookupsBesideBatchesOnOtherThreads) {
    std::vector<_tagGPSAddressInfoEx_S> entries(500);
    std::vector<_tagGPSAddressInfoEx_S*> ptrs;
    for (int i = 0; i < 500; ++i) {
        entries[i] = {i * 4, 4, L"a", L"c"};
        ptrs.push_back(&entries[i]);
    }
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Each round writes the same 500 cells again, so 20 rounds still leave 500 rows.
        for (int round = 0; round < 20; ++round) EXPECT_EQ(0, db()->MA_BetchInsert(ptrs.data(), 500));
        stop = true;
    });
    std::thread single([&] {
        for (int i = 0; i < 200; ++i) EXPECT_EQ(0, db()->MA_InsertData(i * 4, 8, L"b", L"c"));
    });
    // How often the reader finds the address depends on thread timing, so the number is not
    // checked.
    int found = 0;
    while (!stop) found += db()->MA_FindAddress(0, 4).empty() ? 0 : 1;
    // Both threads must be done before the rows are counted.
    writer.join();
    single.join();
    Sql cache(AddressDb());
    // 500 cells at latitude value 4 and 200 at 8 do not overlap, which makes 700.
    EXPECT_EQ(700, cache.Count(kTable));
    EXPECT_EQ(L"a", db()->MA_FindAddress(0, 4));
    (void)found;
}

TEST_F(AddressCacheTest, MapTypeChangesBesideWritersAndReaders) {
    std::atomic<bool> stop{false};
    // Both writers count here, and the total is checked only after they are joined.
    std::atomic<int> failures{0};
    std::atomic<int> running{0};  // writers that have stored their first batch
    auto work = [&](int base) {
        std::vector<_tagGPSAddressInfoEx_S> entries(50);
        std::vector<_tagGPSAddressInfoEx_S*> ptrs;
        for (int i = 0; i < 50; ++i) {
            entries[i] = {base + i * 4, 4, L"a", L"c"};
            ptrs.push_back(&entries[i]);
        }
        bool first = true;
        // The body runs before stop is looked at, so each writer stores at least one batch.
        do {
            if (db()->MA_BetchInsert(ptrs.data(), 50) != 0) ++failures;
            db()->MA_FindAddress(base, 4);
            // Counted even when the batch failed, so a failure cannot leave the main thread
            // waiting for two writers.
            if (first) ++running;
            first = false;
        } while (!stop);
    };
    // The bases keep the writers on separate cells: 0 to 196 and 100000 to 100196.
    std::thread a(work, 0), b(work, 100000);
    // The changes start once both writers are under way: on a loaded machine the
    // threads may otherwise not run before the changes are over.
    while (running < 2) std::this_thread::yield();
    for (int i = 0; i < 30; ++i) EXPECT_EQ(1, db()->MA_ChangeMapType());
    // The writers loop until this is set, so it has to come before the joins.
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(L"a", db()->MA_FindAddress(0, 4));
}
