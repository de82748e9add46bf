#include "bus/sat_backend.h"

namespace bus {

namespace {

constexpr int sector_bytes = 2 * ata::kWordsPerSector;
constexpr int sense_capacity = 64;

// Sector Count as the drive reads it: 0 means 256.
int sectors_of(uint8_t count) { return count == 0 ? 256 : count; }

}  // namespace

SatBackend::SatBackend(std::array<std::unique_ptr<SatTransport>, position_count> transports) {
    for (int p = 0; p < position_count; ++p) channels_[p / 2].devices[p % 2].transport = std::move(transports[p]);
}

uint8_t SatBackend::in8(uint16_t port) {
    const auto index = channel_of(port);
    if (!index) return ata::kFloatingBus;
    Channel& channel = channels_[*index];
    if (!channel.selected().transport) return ata::kFloatingBus;
    return read_register(channel, port & 7);
}

void SatBackend::out8(uint16_t port, uint8_t value) {
    if (const auto index = channel_of(port)) write_register(channels_[*index], port & 7, value);
}

uint16_t SatBackend::in16(uint16_t port) {
    const auto index = channel_of(port);
    if (!index) return 0xFFFF;
    Device& device = channels_[*index].selected();
    if (!device.transport) return 0xFFFF;
    if ((port & 7) != ata::kData) return read_register(channels_[*index], port & 7);
    return give_data_word(device);
}

void SatBackend::out16(uint16_t port, uint16_t value) {
    const auto index = channel_of(port);
    if (!index) return;
    Channel& channel = channels_[*index];
    if ((port & 7) != ata::kData) return write_register(channel, port & 7, static_cast<uint8_t>(value));
    Device& device = channel.selected();
    if (device.transport && device.phase == Phase::data_out) take_data_word(channel, device, value);
}

uint8_t SatBackend::read_register(Channel& channel, uint16_t offset) {
    const Device& device = channel.selected();
    switch (offset) {
    case ata::kError: return device.error;
    case ata::kSectorCount: return channel.shadow.count;
    case ata::kLbaLow: return channel.shadow.lba_low;
    case ata::kLbaMid: return channel.shadow.lba_mid;
    case ata::kLbaHigh: return channel.shadow.lba_high;
    case ata::kDevice: return channel.shadow.device;
    case ata::kStatus: return device.status;
    default: return 0;  // an 8-bit read of Data
    }
}

void SatBackend::write_register(Channel& channel, uint16_t offset, uint8_t value) {
    TaskFile& shadow = channel.shadow;
    switch (offset) {
    case ata::kFeatures: shadow.features = value; break;
    case ata::kSectorCount: shadow.count = value; break;
    case ata::kLbaLow: shadow.lba_low = value; break;
    case ata::kLbaMid: shadow.lba_mid = value; break;
    case ata::kLbaHigh: shadow.lba_high = value; break;
    case ata::kDevice: shadow.device = value; break;
    case ata::kCommand: issue(channel, value); break;
    default: break;  // an 8-bit write of Data
    }
}

// A Command write: the command goes to the selected device with the latched registers. A new
// command ends any data transfer that was still going on.
void SatBackend::issue(Channel& channel, uint8_t command) {
    Device& device = channel.selected();
    if (!device.transport) return;
    TaskFile task = channel.shadow;
    task.command = command;
    device.phase = Phase::idle;
    const auto protocol = protocol_of(command);
    if (!protocol) {
        // Only the four commands of the scan are passed to a real drive; anything else is
        // aborted here, as a drive aborts a command it does not implement.
        device.status = ata::kReadyError;
        device.error = ata::kErrorAbrt;
        return;
    }
    switch (*protocol) {
    case AtaProtocol::non_data:
        complete(channel, device, send(device, *protocol, task, DataDirection::none, nullptr, 0));
        break;
    case AtaProtocol::pio_data_in:
        issue_data_in(channel, device, task);
        break;
    case AtaProtocol::pio_data_out:
        // Nothing is sent yet: the drive asks for the data, and the last word sends the command.
        device.pending = task;
        device.buffer.assign(static_cast<size_t>(sectors_of(task.count)) * sector_bytes, 0);
        device.next_byte = 0;
        device.phase = Phase::data_out;
        device.status = ata::kDataRequest;
        break;
    }
}

// IDENTIFY DEVICE: the data arrives at once and is then served word by word through Data.
void SatBackend::issue_data_in(Channel& channel, Device& device, const TaskFile& task) {
    device.buffer.assign(sector_bytes, 0);
    const Reply reply = send(device, AtaProtocol::pio_data_in, task, DataDirection::from_device,
                             device.buffer.data(), sector_bytes);
    complete(channel, device, reply);
    if (!device.transport || (device.status & (ata::kErr | ata::kDf))) return;
    if (!reply.good && !reply.ata) return;
    device.status_after_data = device.status & ~(ata::kBsy | ata::kDrq);
    device.status = device.status_after_data | ata::kDrq;
    device.next_byte = 0;
    device.phase = Phase::data_in;
}

uint16_t SatBackend::give_data_word(Device& device) {
    if (device.phase != Phase::data_in) return 0;
    const uint16_t word = static_cast<uint16_t>(device.buffer[device.next_byte] | device.buffer[device.next_byte + 1] << 8);
    device.next_byte += 2;
    if (device.next_byte == device.buffer.size()) {
        device.phase = Phase::idle;
        device.status = device.status_after_data;
    }
    return word;
}

void SatBackend::take_data_word(Channel& channel, Device& device, uint16_t word) {
    device.buffer[device.next_byte] = static_cast<uint8_t>(word);
    device.buffer[device.next_byte + 1] = static_cast<uint8_t>(word >> 8);
    device.next_byte += 2;
    if (device.next_byte < device.buffer.size()) return;
    device.phase = Phase::idle;
    const Reply reply = send(device, AtaProtocol::pio_data_out, device.pending, DataDirection::to_device,
                             device.buffer.data(), static_cast<int>(device.buffer.size()));
    complete(channel, device, reply);
}

// Sends one command, in the 16-byte form unless the device has refused it before; a refusal of
// the 16-byte form moves the device to the 12-byte form for good.
SatBackend::Reply SatBackend::send(Device& device, AtaProtocol protocol, const TaskFile& task,
                                   DataDirection direction, uint8_t* data, int data_len) {
    for (;;) {
        const PassThroughCdb cdb = build_pass_through(device.form, protocol, task);
        uint8_t sense[sense_capacity] = {};
        const TransportResult result =
            device.transport->execute(cdb.bytes.data(), cdb.length, direction, data, data_len, sense, sense_capacity);
        if (result.outcome == TransportResult::Outcome::good) return Reply{.reached = true, .good = true, .ata = {}};
        if (result.outcome == TransportResult::Outcome::failed) return Reply{};
        const auto report = decode_sense(sense, result.sense_len);
        if (!report) return Reply{};
        if (pass_through_refused(*report)) {
            if (device.form == CdbForm::pass_through_12) return Reply{};
            device.form = CdbForm::pass_through_12;
            continue;
        }
        const bool good = report->key == sense_key::no_sense || report->key == sense_key::recovered_error;
        return Reply{.reached = true, .good = good, .ata = report->ata};
    }
}

// Puts what the drive reported into the registers. Status and Error are the drive's own bytes
// whenever the sense carried them (errors are named by the Error byte, never by the sense key);
// without them, a completion without error reads as ready, and a failure as ERR with no error
// bit, which names no error. The Device register keeps what the host wrote: the translator
// reports the device bit of the real device, which need not be the one this position selects.
void SatBackend::complete(Channel& channel, Device& device, const Reply& reply) {
    if (!reply.reached) {
        // Not a drive status: the device is gone for this run, and the position floats.
        device.transport.reset();
        device.phase = Phase::idle;
        return;
    }
    if (reply.ata) {
        device.status = reply.ata->status;
        device.error = reply.ata->error;
        channel.shadow.count = reply.ata->count;
        if (reply.ata->lba_known) {
            channel.shadow.lba_low = reply.ata->lba_low;
            channel.shadow.lba_mid = reply.ata->lba_mid;
            channel.shadow.lba_high = reply.ata->lba_high;
        }
    } else {
        device.status = reply.good ? ata::kReady : ata::kReadyError;
        device.error = 0;
    }
}

}  // namespace bus
