#!/usr/bin/python3
"""Writes the seed corpus in tests/fuzz/corpus/ (the files are committed; nothing runs this at build time).

    /usr/bin/python3 tests/fuzz/make_seeds.py

Settings seeds are 配置.ini files as people and older versions leave them, in GBK. A seed may carry what the
user does after a NUL byte (see settings_fuzz.cpp): typed texts, a control byte pair, a section/key/value.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def g(text):
    """GBK bytes of text (Python's codec agrees with code page 936 on everything used here)."""
    return text.encode("gbk")


DEFAULT = g("[配置]\r\n背景序号=0\r\n提醒时间=60\r\n休息时间=2\r\n开机运行=0\r\n")
TRAILS = b"\x81\x5b\x81\x5d\x81\x5c"  # 乕 乚 乗: second bytes '[', ']', '\\'
NOT_GBK = b"\x81\x20\xff"

SETTINGS = {
    "default.ini": DEFAULT,
    "custom_values.ini": g("[配置]\r\n背景序号=5\r\n提醒时间=45\r\n休息时间=3\r\n开机运行=1\r\n"),
    "comments.ini": g("; 雀禾保护视力的设置\r\n[配置]\r\n;提醒时间=10\r\n  ; 休息时间=9\r\n提醒时间=30\r\n\r\n"),
    "other_sections.ini": g("[其他]\r\n提醒时间=5\r\na=1\r\n[配置]\r\n休息时间=4\r\n[窗口]\r\n背景序号=7\r\n"),
    "duplicate_keys.ini": g("[配置]\r\n提醒时间=30\r\n提醒时间=40\r\n[配置]\r\n休息时间=8\r\n背景序号=2\r\n"),
    "lf.ini": DEFAULT.replace(b"\r\n", b"\n"),
    "cr.ini": DEFAULT.replace(b"\r\n", b"\r"),
    "mixed_endings.ini": g("[配置]\n背景序号=1\r\n提醒时间=20\r休息时间=2\n\r开机运行=0"),
    "cr_file_with_lf_line.ini": g("[其他]\r[配置]\r\n\n提醒时间\n"),
    "quotes.ini": g("[配置]\r\n提醒时间=\" 30 \"\r\n休息时间='5'\r\n开机运行=\"\"1\"\"\r\n背景序号=\"3\r\n"),
    "spaces.ini": g("  [ 配置 ]  \r\n 提醒时间 = 25 \r\n\t休息时间\t=\t3\t\r\n背景序号 =  2\r\n"),
    "gbk_values.ini": g("[配置]\r\n提醒时间=四十\r\n休息时间=") + TRAILS + g("\r\n开机运行=是\r\n"),
    "trail_byte_sections.ini": b"[\x81\x5d]\r\nk=1\r\n[" + g("配置") + b"]\x81\x5d\r\n" + g("提醒时间=") + TRAILS
    + b"\r\n[\x81\x5d\r\n" + g("休息时间=6\r\n"),
    "invalid_gbk.ini": NOT_GBK + b"\r\n[" + g("配置") + b"]\r\n" + g("提醒时间=") + NOT_GBK + b"\r\n"
    + NOT_GBK + b"=" + NOT_GBK + b"\r\n" + g("休息时间=5\r\n") + b"\xfe",
    "huge_numbers.ini": g("[配置]\r\n背景序号=1e400\r\n提醒时间=99999999999999999999\r\n休息时间=-1e300\r\n"
                          "开机运行=4294967296\r\n"),
    "fractions_and_signs.ini": g("[配置]\r\n背景序号=3.9\r\n提醒时间=-5\r\n休息时间=0.5\r\n开机运行=+1\r\n"),
    "wrapping_numbers.ini": g("[配置]\r\n背景序号=4294967299\r\n提醒时间=35791395\r\n休息时间=71582789\r\n"),
    "empty": b"",
    "no_section.ini": g("背景序号=4\r\n提醒时间=15\r\n休息时间=1\r\n"),
    "key_before_section.ini": g("提醒时间=10\r\n[配置]\r\n"),
    "utf8_bom.ini": b"\xef\xbb\xbf" + "[配置]\r\n提醒时间=50\r\n".encode("utf-8"),
    "utf8_text.ini": "[配置]\r\n提醒时间=三十\r\n休息时间=5\r\n".encode("utf-8"),
    "no_final_line_break.ini": g("[配置]\r\n休息时间=4"),
    "header_only.ini": g("[配置]"),
    "unclosed_section.ini": g("[配置\r\n提醒时间=12\r\n[其他]\r\nx=y\r\n"),
    "ascii_sections.ini": g("[Config]\r\nKey=1\r\n[CONFIG]\r\nkey=2\r\n[配置]\r\n提醒时间=33\r\n"),
    "private_use_and_euro.ini": g("[配置]\r\n提醒时间=") + b"\x80\xaa\xa1\xfe\xfe\xa1\x40" + b"\r\n",
    "empty_values.ini": g("[配置]\r\n背景序号=\r\n提醒时间=\r\n休息时间= \r\n开机运行=\"\"\r\n"),
    "equals_and_brackets.ini": g("[配置]\r\n提醒时间=a=b\r\n休息时间=[x]\r\n[a]b]\r\n=\r\n"),
    # With what the user does after the NUL.
    "user_types_chinese": DEFAULT + b"\0" + "四十".encode() + b"\0" + b"5" + b"\0" + b"\x03\x01",
    "user_types_what_gbk_lacks": DEFAULT + b"\0" + "30😀".encode() + b"\0" + "€—·".encode() + b"\0" + b"\x0a\x02",
    "user_types_spaces_and_quotes": g("[配置]\r\n提醒时间=1\r\n") + b"\0 ' 7 ' \0\"\"9\"\"\0\x00\x00",
    "direct_write": g("[s]\r\nk=1\r\n[t]") + b"\0\0\0\0s\0k\0" + TRAILS,
}

NUMBERS = {
    "plain": b"60",
    "spaces_fraction": b"  \t0.7",
    "exponent": b"-1.5e3x",
    "overflow": b"1e400",
    "denormal": b"4.9406564584124654e-324",
    "hex": b"0x10",
    "inf": b"-infinity",
    "wraps": b"35791395",
    "past_int64": b"9223372036854775807",
    "leading_point": b".5",
    "lone_e": b"1e+",
    "signs": b"+-1",
    "with_unit": " 60 分钟".encode(),
    "near_2_63": b"153722867280912896",
    "long_digits": b"0." + b"0" * 300 + b"1e300",
}


def write(folder, files):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


write("settings", SETTINGS)
write("numbers", NUMBERS)
