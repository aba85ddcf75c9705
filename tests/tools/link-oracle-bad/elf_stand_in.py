"""What the link oracle's stand-ins share: run the program named by VEKT_REAL with the
given arguments, hand the object it wrote to `rewrite` as bytes with its section
headers, write the bytes back, and end with the program's status."""
import os
import struct
import subprocess
import sys


def run_and_rewrite(rewrite):
    arguments = sys.argv[1:]
    status = subprocess.run([os.environ["VEKT_REAL"]] + arguments).returncode
    output = arguments[arguments.index("-o") + 1]
    if os.path.exists(output):
        with open(output, "r+b") as stream:
            data = bytearray(stream.read())
            shoff, = struct.unpack_from("<I", data, 32)
            shentsize, shnum = struct.unpack_from("<HH", data, 46)
            headers = [struct.unpack_from("<IIIIIIIIII", data, shoff + index * shentsize)
                       for index in range(shnum)]
            rewrite(data, headers)
            stream.seek(0)
            stream.write(data)
    sys.exit(status)
