#!/usr/bin/python3
"""The bare request/reply exchanges of a bank job in Python, for comparison.

rtmidi_exchange.py IN_PORT OUT_PORT FRAMES

Sends each frame of FRAMES (one SysEx frame a line, hex bytes) to OUT_PORT
and waits for one reply on IN_PORT, as the manager does: one request in
flight at a time. Prints the CPU seconds per exchange of this process (the
MIDI thread included, start-up excluded) and the number of replies.
Uses python3-rtmidi on JACK.
"""
import sys
import threading
import time

import rtmidi


def open_port(port, name):
    names = port.get_ports()
    if name not in names:
        sys.exit(f"no MIDI port {name!r}; there are {names}")
    port.open_port(names.index(name))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    in_name, out_name, frames_path = sys.argv[1:]
    with open(frames_path) as lines:
        frames = [bytes.fromhex(line) for line in lines if line.strip()]

    midi_in = rtmidi.MidiIn(rtmidi.API_UNIX_JACK, name="Bevra Bench In")
    midi_in.ignore_types(sysex=False)
    midi_out = rtmidi.MidiOut(rtmidi.API_UNIX_JACK, name="Bevra Bench Out")
    open_port(midi_in, in_name)
    open_port(midi_out, out_name)

    replies = []
    replied = threading.Event()

    def on_message(event, _data):
        replies.append(event[0])
        replied.set()

    midi_in.set_callback(on_message)
    # JACK joins the ports in its own time: the first frame goes until it is
    # answered (a repeated request or store changes nothing).
    for _ in range(10):
        replied.clear()
        midi_out.send_message(frames[0])
        if replied.wait(1):
            break
    else:
        sys.exit("no reply from the drum to the first frame")
    replies.clear()

    start = time.process_time()
    for frame in frames:
        replied.clear()
        midi_out.send_message(frame)
        if not replied.wait(5):
            sys.exit(f"no reply from the drum to frame {len(replies) + 1}")
    cpu = time.process_time() - start

    midi_in.close_port()
    midi_out.close_port()
    print(f"{cpu / len(frames):.9f} {len(replies)}")


if __name__ == "__main__":
    main()
