/*
 * Checks picture_by_index from outside: which block an index gives, whether each block is a
 * complete baseline JPEG, and whether the pictures differ. Where two lookups must give the same
 * block, the data pointers are compared; where content matters, bytes() copies the views into
 * vectors, which compare by value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "rest/pictures.h"

namespace {

std::vector<std::uint8_t> bytes(rt::Bytes b) {
    return {b.begin(), b.end()};
}

TEST(Pictures, IndexOutsideTheTenGivesPictureZero) {
    struct Case {
        std::int32_t index;
        std::int32_t picture;
    };
    for (Case c : {Case{0, 0}, {4, 4}, {9, 9}, {10, 0}, {12, 0}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}}) {
        SCOPED_TRACE(c.index);
        rt::Bytes got = picture_by_index(c.index);
        rt::Bytes want = picture_by_index(c.picture);
        EXPECT_EQ(got.data(), want.data());
        EXPECT_EQ(got.size(), want.size());
    }
}

TEST(Pictures, EachIsOneWholeJpegFile) {
    for (int i = 0; i < kPictureCount; ++i) {
        SCOPED_TRACE(i);
        rt::Bytes p = picture_by_index(i);
        // An assertion, so an empty block ends the test before size() - 2 wraps around below.
        ASSERT_GT(p.size(), 1000u);
        EXPECT_EQ(p[0], 0xFF);
        EXPECT_EQ(p[1], 0xD8);
        EXPECT_EQ(p[p.size() - 2], 0xFF);
        EXPECT_EQ(p[p.size() - 1], 0xD9);
        // Baseline: the header segments up to the scan name a SOF0 frame, not a progressive SOF2.
        std::vector<std::uint8_t> frames;
        // Starts after the two-byte start marker. A segment's big-endian length counts its own two
        // bytes but not the marker's, hence the extra 2: length bytes 00 10 at k = 2 lead to 2 + 2
        // + 16 = 20.
        for (std::size_t k = 2; k + 4 <= p.size() && p[k] == 0xFF && p[k + 1] != 0xDA;) {
            // 0xC4 (Huffman tables) and 0xCC (arithmetic coding conditions) lie among the frame
            // markers but start no frame.
            if (p[k + 1] >= 0xC0 && p[k + 1] <= 0xCF && p[k + 1] != 0xC4 && p[k + 1] != 0xCC) {
                frames.push_back(p[k + 1]);
            }
            k += 2 + ((p[k + 2] << 8) | p[k + 3]);
        }
        EXPECT_EQ(frames, std::vector<std::uint8_t>{0xC0});
    }
}

TEST(Pictures, TheTenArePairwiseDifferentAndTogetherSmall) {
    std::size_t total = 0;
    for (int i = 0; i < kPictureCount; ++i) {
        total += picture_by_index(i).size();
        for (int j = i + 1; j < kPictureCount; ++j) {
            EXPECT_NE(bytes(picture_by_index(i)), bytes(picture_by_index(j))) << i << " and " << j;
        }
    }
    EXPECT_LE(total, 3u * 1024 * 1024);
}

TEST(Pictures, LookupsHandOutTheSameBlock) {
    rt::Bytes first = picture_by_index(7);
    // Copied before the second lookup, so a lookup that rewrote the shared block would show.
    std::vector<std::uint8_t> before = bytes(first);
    rt::Bytes second = picture_by_index(7);
    EXPECT_EQ(first.data(), second.data());
    EXPECT_EQ(bytes(second), before);
}

}  // namespace
