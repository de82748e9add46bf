/*
 * Runs one SCSI command per execute call on a descriptor that the object owns and closes when
 * destroyed. Each call builds its own sg_pt object, attaches the CDB and buffers, sends it, and
 * sorts the outcome into good, check condition or failed.
 */
#include "bus/sat_sg_pt.h"

#include <scsi/sg_pt.h>

namespace bus {

SgPtTransport::~SgPtTransport() { scsi_pt_close_device(fd_); }

TransportResult SgPtTransport::execute(const uint8_t* cdb, int cdb_len, DataDirection direction, uint8_t* data,
                                       int data_len, uint8_t* sense, int sense_capacity) {
    sg_pt_base* command = construct_scsi_pt_obj_with_fd(fd_, 0);
    if (!command) return {};
    set_scsi_pt_cdb(command, cdb, cdb_len);
    set_scsi_pt_sense(command, sense, sense_capacity);
    // With direction none, neither call is made and the command carries no data buffer.
    if (direction == DataDirection::from_device) set_scsi_pt_data_in(command, data, data_len);
    if (direction == DataDirection::to_device) set_scsi_pt_data_out(command, data, data_len);

    // Starts out as failed, so an error at construction, a nonzero do_scsi_pt or an unlisted
    // category needs no assignment.
    TransportResult result;
    if (get_scsi_pt_os_err(command) == 0 && do_scsi_pt(command, fd_, pass_through_timeout_seconds, 0) == 0) {
        switch (get_scsi_pt_result_category(command)) {
        case SCSI_PT_RESULT_GOOD:
            result.outcome = TransportResult::Outcome::good;
            break;
        case SCSI_PT_RESULT_SENSE:
            result.outcome = TransportResult::Outcome::check_condition;
            result.sense_len = get_scsi_pt_sense_len(command);
            break;
        default:  // another SCSI status, a host or driver error, an OS error
            break;
        }
    }
    destruct_scsi_pt_obj(command);
    return result;
}

}  // namespace bus
