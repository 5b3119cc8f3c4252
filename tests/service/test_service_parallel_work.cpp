// The service's work shared among threads gives what the same work done in order gives: every
// item once, results in the order handed in, a sort as stable as a serial one, and a failure
// of any thread thrown to the caller.
#include "../service/common/parallel_for.h"

#include <QtTest>

#include <atomic>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

class TestServiceParallelWork : public QObject
{
    Q_OBJECT

private slots:
    void everyItemRunsOnce()
    {
        for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(511), std::size_t(20000)}) {
            std::vector<std::atomic<int>> runs(count);
            parallelFor(count, 256, [&](std::size_t i) { ++runs[i]; });
            for (std::size_t i = 0; i < count; ++i) QCOMPARE(runs[i].load(), 1);
        }
    }

    void aFailureReachesTheCaller()
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, parallelFor(20000, 256, [](std::size_t i) {
                                     if (i == 12345) throw std::runtime_error("one item failed");
                                 }));
        ParallelMap<int, int> map([](int& item) {
            if (item == 777) throw std::runtime_error("one item failed");
            return item;
        });
        bool thrown = false;
        try {
            for (int i = 0; i < 5000; ++i) map.push(i);
            (void)map.finish();
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        QVERIFY(thrown);
    }

    void mappedResultsKeepTheirOrder()
    {
        for (const int count : {0, 1, 63, 64, 65, 10000}) {
            ParallelMap<std::string, std::size_t> map([](std::string& text) { return std::stoul(text); });
            for (int i = 0; i < count; ++i) map.push(std::to_string(i));
            const auto results = map.finish();
            QCOMPARE(results.size(), std::size_t(count));
            for (int i = 0; i < count; ++i) QCOMPARE(results[std::size_t(i)], std::size_t(i));
        }
    }

    void aSharedSortIsAsStableAsASerialOne()
    {
        // Many equal keys: the places they had tell whether the order of equals was kept.
        for (const std::size_t count : {std::size_t(0), std::size_t(5), std::size_t(4095), std::size_t(8193),
                                        std::size_t(50001)}) {
            std::vector<std::pair<int, std::size_t>> items(count);
            for (std::size_t i = 0; i < count; ++i) items[i] = {int((i * 7919) % 97), i};
            auto serial = items;
            const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
            std::stable_sort(serial.begin(), serial.end(), byKey);
            parallelStableSort(items, byKey);
            QVERIFY(items == serial);
        }
    }
};

QTEST_GUILESS_MAIN(TestServiceParallelWork)
#include "test_service_parallel_work.moc"
