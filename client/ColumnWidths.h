// The widths, in characters, of the text columns the program's forms write, as the database schema declares
// them. Each edit bound to one of these columns takes no more (EM_LIMITTEXT), so the operator cannot type a
// text the column would refuse. The form descriptions of the staff, rule and absence forms carry the widths of
// their columns as their text fields' "max".
#pragma once

namespace column_width {

constexpr int kUserName = 128;        // sys_user.name
constexpr int kUserQq = 64;           // sys_user.qq
constexpr int kUserMobile = 64;       // sys_user.mobile
constexpr int kUserWeixin = 128;      // sys_user.weixin
constexpr int kRoleName = 128;        // sys_role.name
constexpr int kRoleRemark = 1024;     // sys_role.remark
constexpr int kOrganName = 255;       // sys_organ.name
constexpr int kOrganRemark = 1024;    // sys_organ.remark
constexpr int kDeviceName = 255;      // sys_device.name
constexpr int kDeviceIp = 255;        // sys_device.ip
constexpr int kDeviceUser = 128;      // sys_device.user
constexpr int kDevicePassword = 255;  // sys_device.pwd
constexpr int kDeviceSaveDir = 2048;  // sys_device.savedir
constexpr int kPlanName = 255;        // sys_record_project.ProjName
constexpr int kPlanDir = 2048;        // sys_record_project.Dir1, Dir2, Dir3
constexpr int kDeptName = 255;        // attend_depart.DeptName
constexpr int kMeetingName = 255;     // signin_meeting.MeetName

}  // namespace column_width
